#include "tests/support/png_reader.h"

#include <png.h>

std::string rgb_picture::pixel(int column, int row) const {
    const std::size_t at = (static_cast<std::size_t>(row) * width + column) * 3;
    return {static_cast<char>(rgb[at]), static_cast<char>(rgb[at + 1]),
            static_cast<char>(rgb[at + 2])};
}

rgb_picture read_png(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    rgb_picture read;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0)
        return read;
    image.format = PNG_FORMAT_RGB;
    read.rgb.resize(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, read.rgb.data(), 0, nullptr) == 0)
        return {};
    read.width = static_cast<int>(image.width);
    read.height = static_cast<int>(image.height);
    return read;
}
