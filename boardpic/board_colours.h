// The colours the board shows: 4 bits a channel, a palette entry's top 4 bits
// c shown as 17 times c, so 16 levels a channel and 4096 colours in all.
#pragma once

#include "boardpic/picture.h"

#include <cstdint>

namespace boardtools {

constexpr int BOARD_LEVELS = 16;
constexpr int BOARD_LEVEL_STEP = 17; // 255 / 15: level c is shown as 17 c
constexpr int BOARD_COLOURS = BOARD_LEVELS * BOARD_LEVELS * BOARD_LEVELS;
constexpr int PALETTE_ENTRIES = 256;

// How the board shows a channel of a palette entry: its top 4 bits, times 17.
constexpr std::uint8_t shown_level(std::uint8_t value) {
    return static_cast<std::uint8_t>((value >> 4) * BOARD_LEVEL_STEP);
}

// Whether the board shows value exactly as it is.
constexpr bool is_board_level(std::uint8_t value) {
    return value % BOARD_LEVEL_STEP == 0;
}

constexpr bool is_board_colour(const colour& c) {
    return is_board_level(c.red) && is_board_level(c.green) && is_board_level(c.blue);
}

} // namespace boardtools
