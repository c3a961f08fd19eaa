#include "boardsim/picture.h"

#include <png.h>
#include <vector>

namespace {

constexpr int RGB_BYTES = 3;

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

} // namespace

bool write_picture(const std::string& path, const board& model, std::string& reason) {
    const std::vector<std::uint8_t> rgb = rgb_rows(model);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(model.frame().width());
    image.height = static_cast<png_uint_32>(model.frame().height());
    image.format = PNG_FORMAT_RGB;
    const bool written = png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr);
    if (!written)
        reason = image.message;
    png_image_free(&image);
    return written;
}
