#include "boardsim/picture.h"

#include <algorithm>
#include <png.h>
#include <vector>

namespace boardtools {

namespace {

constexpr int RGB_BYTES = 3;
// Deflate's stored blocks and the chunks around them add well under one part
// in UNCOMPRESSED_OVERHEAD to the pixels, and the headers fit in the fixed part.
constexpr std::size_t UNCOMPRESSED_OVERHEAD = 64;
constexpr std::size_t PNG_FIXED_OVERHEAD = 4096;

std::vector<std::uint8_t> rgb_rows(const frame_snapshot& shown) {
    std::vector<std::uint8_t> rgb(shown.indices.size() * RGB_BYTES);
    std::size_t at = 0;
    for (int y = shown.height - 1; y >= 0; --y) {
        const std::uint8_t* row = shown.indices.data() + static_cast<std::size_t>(y) * shown.width;
        for (int x = 0; x < shown.width; ++x) {
            const shown_colour colour = colour_of(shown.palette[row[x]]);
            rgb[at++] = colour.red;
            rgb[at++] = colour.green;
            rgb[at++] = colour.blue;
        }
    }
    return rgb;
}

bool encode(png_image& image, const std::vector<std::uint8_t>& rgb,
            std::vector<std::uint8_t>& encoded, png_alloc_size_t& size) {
    size = encoded.size();
    return png_image_write_to_memory(&image, encoded.data(), &size, 0, rgb.data(), 0, nullptr) != 0;
}

} // namespace

frame_snapshot snapshot_of(const board& model) {
    const frame_store& frame = model.frame();
    frame_snapshot shown;
    shown.width = frame.width();
    shown.height = frame.height();
    shown.indices.resize(static_cast<std::size_t>(shown.width) * shown.height);
    for (int y = 0; y < shown.height; ++y)
        std::copy_n(frame.row(y), shown.width,
                    shown.indices.begin() + static_cast<std::ptrdiff_t>(y) * shown.width);
    for (int i = 0; i < LUT_ENTRIES; ++i)
        shown.palette[static_cast<std::size_t>(i)] = model.lut(i);
    return shown;
}

bool same_picture(const frame_snapshot& a, const frame_snapshot& b) {
    const auto same_entry = [](const palette_entry& p, const palette_entry& q) {
        return p.red == q.red && p.green == q.green && p.blue == q.blue;
    };
    return a.width == b.width && a.height == b.height && a.indices == b.indices &&
           std::equal(a.palette.begin(), a.palette.end(), b.palette.begin(), same_entry);
}

bool encode_picture(const frame_snapshot& shown, std::vector<std::uint8_t>& png,
                    std::string& reason) {
    const std::vector<std::uint8_t> rgb = rgb_rows(shown);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(shown.width);
    image.height = static_cast<png_uint_32>(shown.height);
    image.format = PNG_FORMAT_RGB;
    // Room for the pixels stored without compression, so one pass is enough;
    // when that is short, the encoder has set size to what it needs.
    png.resize(rgb.size() + rgb.size() / UNCOMPRESSED_OVERHEAD + PNG_FIXED_OVERHEAD);
    png_alloc_size_t size = 0;
    bool done = encode(image, rgb, png, size);
    if (!done && size > png.size()) {
        png.resize(size);
        done = encode(image, rgb, png, size);
    }
    if (done)
        png.resize(size);
    else
        reason = image.message;
    png_image_free(&image);
    return done;
}

} // namespace boardtools
