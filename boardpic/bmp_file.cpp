#include "boardpic/bmp_file.h"

#include "boardpic/board_colours.h"

namespace boardtools {

namespace {

constexpr std::uint32_t FILE_HEADER_SIZE = 14;
constexpr std::uint32_t INFO_HEADER_SIZE = 40;
constexpr std::uint32_t PALETTE_SIZE = PALETTE_ENTRIES * 4;
constexpr std::uint32_t PIXELS_AT = FILE_HEADER_SIZE + INFO_HEADER_SIZE + PALETTE_SIZE;
constexpr std::uint16_t BITS_PER_PIXEL = 8;
// 2835 pixels a metre, 72 a inch: what viewers take when a file names none.
constexpr std::uint32_t PIXELS_PER_METRE = 2835;

void put16(std::vector<std::uint8_t>& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    put16(out, static_cast<std::uint16_t>(value));
    put16(out, static_cast<std::uint16_t>(value >> 16));
}

} // namespace

std::vector<std::uint8_t> bmp_file(int width, int height, const std::vector<colour>& palette,
                                   const index_picture& indices) {
    const auto row_bytes = (static_cast<std::uint32_t>(width) + 3) & ~3u;
    const std::uint32_t pixel_bytes = row_bytes * static_cast<std::uint32_t>(height);
    std::vector<std::uint8_t> out;
    out.reserve(PIXELS_AT + pixel_bytes);
    out.push_back('B');
    out.push_back('M');
    put32(out, PIXELS_AT + pixel_bytes);
    put32(out, 0); // reserved
    put32(out, PIXELS_AT);
    put32(out, INFO_HEADER_SIZE);
    put32(out, static_cast<std::uint32_t>(width));
    put32(out, static_cast<std::uint32_t>(height)); // positive: bottom-up
    put16(out, 1);                                  // planes
    put16(out, BITS_PER_PIXEL);
    put32(out, 0); // uncompressed
    put32(out, pixel_bytes);
    put32(out, PIXELS_PER_METRE);
    put32(out, PIXELS_PER_METRE);
    put32(out, PALETTE_ENTRIES); // colours used
    put32(out, 0);               // all of them important
    for (int i = 0; i < PALETTE_ENTRIES; ++i) {
        const colour c =
            i < static_cast<int>(palette.size()) ? palette[static_cast<std::size_t>(i)] : colour{};
        out.push_back(c.blue);
        out.push_back(c.green);
        out.push_back(c.red);
        out.push_back(0);
    }
    for (int y = height - 1; y >= 0; --y) {
        const auto* row =
            indices.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        out.insert(out.end(), row, row + width);
        out.resize(out.size() + (row_bytes - static_cast<std::uint32_t>(width)), 0);
    }
    return out;
}

} // namespace boardtools
