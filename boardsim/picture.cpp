#include "boardsim/picture.h"

#include "boardsim/output_file.h"

#include <png.h>
#include <vector>

namespace boardtools {

namespace {

constexpr int RGB_BYTES = 3;
// Deflate's stored blocks and the chunks around them add well under one part
// in UNCOMPRESSED_OVERHEAD to the pixels, and the headers fit in the fixed part.
constexpr std::size_t UNCOMPRESSED_OVERHEAD = 64;
constexpr std::size_t PNG_FIXED_OVERHEAD = 4096;

std::vector<std::uint8_t> rgb_rows(const board& model) {
    const frame_store& frame = model.frame();
    const int width = frame.width();
    const int height = frame.height();
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * RGB_BYTES);
    std::size_t at = 0;
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width; ++x) {
            const shown_colour colour = colour_of(model.lut(frame.at(x, y)));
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

bool encode_picture(const board& model, std::vector<std::uint8_t>& png, std::string& reason) {
    const std::vector<std::uint8_t> rgb = rgb_rows(model);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(model.frame().width());
    image.height = static_cast<png_uint_32>(model.frame().height());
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

bool write_picture(const std::string& path, const board& model, std::string& reason) {
    std::vector<std::uint8_t> encoded;
    if (!encode_picture(model, encoded, reason))
        return false;
    // The file is written here rather than by the encoder, so that a failure
    // is told in the system's words, and whole, so that a failure leaves the
    // earlier picture.
    return replace_whole(path, encoded.data(), encoded.size(), reason);
}

} // namespace boardtools
