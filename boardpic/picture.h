// A picture in memory as the converter works on it: 8-bit sRGB, red, green
// and blue per pixel, the top row first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace boardtools {

struct rgb_picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;

    std::size_t pixels() const {
        return static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    }
};

// One colour, each channel 0 to 255.
struct colour {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    friend bool operator==(const colour&, const colour&) = default;
};

} // namespace boardtools
