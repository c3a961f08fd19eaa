// BMP files built in memory: a well-formed 8-bit picture by default, with
// every header field open to change so a test can make the file it needs.
#pragma once

#include <cstdint>
#include <string>

constexpr std::uint32_t BMP_HEADERS_SIZE = 14 + 40;
constexpr std::uint32_t BMP_PALETTE_SIZE = 1024;

struct bmp_fixture {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint32_t header_size = 40;
    std::uint16_t planes = 1;
    std::uint16_t bit_count = 8;
    std::uint32_t compression = 0;
    std::uint32_t colours_used = 0;
    std::uint32_t pixel_offset = BMP_HEADERS_SIZE + BMP_PALETTE_SIZE;
    std::string palette; // written from offset 54 as it stands, then zeros up to pixel_offset
    std::string rows;    // the stored rows, fill bytes included
};

struct rgb {
    std::uint8_t red, green, blue;
};

inline std::size_t stored_row_size(std::int32_t width) {
    return (static_cast<std::size_t>(width) + 3) & ~std::size_t{3};
}

inline void append_u16_le(std::string& out, std::uint32_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>(value >> 8 & 0xFF);
}

inline void append_u32_le(std::string& out, std::uint32_t value) {
    append_u16_le(out, value & 0xFFFF);
    append_u16_le(out, value >> 16);
}

// 256 entries, entry k of colour(k), stored blue, green, red, reserved.
template <typename Colour> std::string bmp_palette(Colour colour) {
    std::string entries;
    for (int k = 0; k < 256; ++k) {
        const rgb c = colour(k);
        entries +=
            {static_cast<char>(c.blue), static_cast<char>(c.green), static_cast<char>(c.red), '\0'};
    }
    return entries;
}

// A width by height picture whose stored row y holds pixel(x, y) at column x;
// the fill bytes are 0.
template <typename Pixel>
bmp_fixture bmp_picture(std::int32_t width, std::int32_t height, std::string palette, Pixel pixel) {
    bmp_fixture picture;
    picture.width = width;
    picture.height = height;
    picture.palette = std::move(palette);
    for (std::int32_t y = 0; y < height; ++y) {
        std::string row(stored_row_size(width), '\0');
        for (std::int32_t x = 0; x < width; ++x)
            row[x] = static_cast<char>(pixel(x, y));
        picture.rows += row;
    }
    return picture;
}

inline std::string bmp_bytes(const bmp_fixture& picture) {
    std::string file = "BM";
    append_u32_le(file, picture.pixel_offset + static_cast<std::uint32_t>(picture.rows.size()));
    append_u32_le(file, 0);
    append_u32_le(file, picture.pixel_offset);
    append_u32_le(file, picture.header_size);
    append_u32_le(file, static_cast<std::uint32_t>(picture.width));
    append_u32_le(file, static_cast<std::uint32_t>(picture.height));
    append_u16_le(file, picture.planes);
    append_u16_le(file, picture.bit_count);
    append_u32_le(file, picture.compression);
    append_u32_le(file, static_cast<std::uint32_t>(picture.rows.size()));
    append_u32_le(file, 2835); // 72 dots per inch
    append_u32_le(file, 2835);
    append_u32_le(file, picture.colours_used);
    append_u32_le(file, 0);
    file += picture.palette;
    if (file.size() < picture.pixel_offset)
        file.resize(picture.pixel_offset, '\0');
    return file + picture.rows;
}
