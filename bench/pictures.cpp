#include "bench/pictures.h"

#include <cstdio>
#include <random>

namespace boardtools {

namespace {

constexpr std::uint32_t NOISE_SEED = 20240611;
constexpr int GRADIENT_STEP = 8; // pixels per grey level along the diagonal
constexpr std::uint32_t FILE_HEADER_SIZE = 14;
constexpr std::uint32_t INFO_HEADER_SIZE = 40;
constexpr int PALETTE_ENTRIES = 256;
constexpr std::uint32_t PIXELS_PER_METRE = 2835; // 72 dots per inch

void append_u16_le(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>(value >> 8 & 0xFF));
}

void append_u32_le(std::vector<std::uint8_t>& out, std::uint32_t value) {
    append_u16_le(out, value & 0xFFFF);
    append_u16_le(out, value >> 16);
}

// File header, information header and a grey palette (blue, green, red, reserved).
std::vector<std::uint8_t> bmp_headers(const picture_kind& kind) {
    const std::uint32_t pixel_offset = FILE_HEADER_SIZE + INFO_HEADER_SIZE + PALETTE_ENTRIES * 4;
    const auto rows_size = static_cast<std::uint32_t>(stored_row_size(kind.width) * kind.height);
    std::vector<std::uint8_t> out = {'B', 'M'};
    append_u32_le(out, pixel_offset + rows_size);
    append_u32_le(out, 0);
    append_u32_le(out, pixel_offset);
    append_u32_le(out, INFO_HEADER_SIZE);
    append_u32_le(out, static_cast<std::uint32_t>(kind.width));
    append_u32_le(out, static_cast<std::uint32_t>(kind.height));
    append_u16_le(out, 1); // planes
    append_u16_le(out, 8); // bits per pixel
    append_u32_le(out, 0); // uncompressed
    append_u32_le(out, rows_size);
    append_u32_le(out, PIXELS_PER_METRE);
    append_u32_le(out, PIXELS_PER_METRE);
    append_u32_le(out, 0); // colours used: all
    append_u32_le(out, 0);
    for (int k = 0; k < PALETTE_ENTRIES; ++k)
        out.insert(out.end(), {static_cast<std::uint8_t>(k), static_cast<std::uint8_t>(k),
                               static_cast<std::uint8_t>(k), 0});
    return out;
}

} // namespace

std::size_t stored_row_size(int width) {
    return (static_cast<std::size_t>(width) + 3) & ~std::size_t{3};
}

std::vector<std::uint8_t> picture_rows(const picture_kind& kind) {
    const std::size_t row_size = stored_row_size(kind.width);
    std::vector<std::uint8_t> rows(row_size * kind.height);
    std::mt19937 random(NOISE_SEED);
    for (int y = 0; y < kind.height; ++y) {
        for (int x = 0; x < kind.width; ++x) {
            std::uint8_t& pixel = rows[y * row_size + x];
            switch (kind.pattern) {
            case picture_pattern::noise:
                pixel = static_cast<std::uint8_t>(random());
                break;
            case picture_pattern::flat:
                pixel = 0;
                break;
            case picture_pattern::gradient:
                pixel = static_cast<std::uint8_t>((x + y) / GRADIENT_STEP);
                break;
            }
        }
    }
    return rows;
}

bool write_picture_file(const picture_kind& kind, const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const std::vector<std::uint8_t> headers = bmp_headers(kind);
    const std::vector<std::uint8_t> rows = picture_rows(kind);
    const bool written = std::fwrite(headers.data(), 1, headers.size(), file) == headers.size() &&
                         std::fwrite(rows.data(), 1, rows.size(), file) == rows.size();
    return std::fclose(file) == 0 && written;
}

} // namespace boardtools
