// The picture the board shows: the frame store through the palette.
#pragma once

#include "boardsim/board.h"

#include <array>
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

// The frame and the palette as they were at one moment: what a picture
// shows, kept apart from the board, which goes on changing.
struct frame_snapshot {
    int width = 0; // as frame_store's: 0 while nothing was written
    int height = 0;
    std::vector<std::uint8_t> indices; // width x height, row 0 first
    std::array<palette_entry, LUT_ENTRIES> palette{};
};

frame_snapshot snapshot_of(const board& model);
bool same_picture(const frame_snapshot& a, const frame_snapshot& b);

// The picture of shown as the bytes of an RGB PNG as wide and as tall as its
// frame, row 0 at the bottom as the picture files store it; false with
// reason set on failure.
bool encode_picture(const frame_snapshot& shown, std::vector<std::uint8_t>& png,
                    std::string& reason);

} // namespace boardtools
