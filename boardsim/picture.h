// The picture the board shows: the frame store through the palette.
#pragma once

#include "boardsim/board.h"

#include <cstdint>
#include <string>
#include <vector>

namespace boardtools {

// How a palette entry looks on the screen: each 4-bit component c as c x 17,
// so that 15 is full brightness. The PNG and the live view both show this.
struct shown_colour {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
};

constexpr shown_colour colour_of(const palette_entry& entry) {
    constexpr int COMPONENT_SCALE = 17; // 4-bit 0..15 to 8-bit 0..255
    return {static_cast<std::uint8_t>(entry.red * COMPONENT_SCALE),
            static_cast<std::uint8_t>(entry.green * COMPONENT_SCALE),
            static_cast<std::uint8_t>(entry.blue * COMPONENT_SCALE)};
}

// The picture of model as the bytes of an RGB PNG as wide and as tall as the
// frame written so far, row 0 at the bottom; false with reason set on failure.
bool encode_picture(const board& model, std::vector<std::uint8_t>& png, std::string& reason);

// Writes the picture of model to path as an RGB PNG as wide and as tall as the
// frame written so far, row 0 at the bottom as the picture files store it.
// On failure returns false and sets reason.
bool write_picture(const std::string& path, const board& model, std::string& reason);

} // namespace boardtools
