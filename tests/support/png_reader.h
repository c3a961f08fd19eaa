// Reading back the pictures that the emulator writes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct rgb_picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb; // red, green, blue per pixel, top row first

    // The three components of one pixel, as a string for easy comparison.
    std::string pixel(int column, int row) const;
};

// The picture in the PNG file at path; 0 x 0 when it cannot be read.
rgb_picture read_png(const std::string& path);
