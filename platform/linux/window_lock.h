// One user of each side per window: each side holds a lock on a byte of its
// own, just past the window's used bytes, for as long as it runs. The locks
// belong to the open window's descriptor, so they end with the process,
// however it ends: nothing stale is left behind.
#pragma once

#include "ground/result.h"

#include <cstdint>
#include <sys/types.h>

namespace boardtools {

// The PC side is bmpload or boardcmd; the board side is the emulator.
enum class window_side { pc, board };

// Takes side's lock on the window open on fd, whose byte 0 is at address in
// the file; refused when another holds it.
[[nodiscard]] result<void> lock_window_side(int fd, off_t address, window_side side);

// True while another open of the window holds side's lock: for the PC side,
// that an emulator still serves the window.
[[nodiscard]] bool window_side_held(int fd, off_t address, window_side side);

// Takes the board's lock on the window file open on fd and mapped at base,
// which holds the count of its boards (platform/board_generation.h), as
// lock_window_side does. The count is raised first, once the lock is seen
// free: a PC program that sees the lock held then sees the count of the board
// that holds it. A board that finds the lock held raises nothing.
[[nodiscard]] result<void> lock_counted_board_side(int fd, volatile std::uint8_t* base);

} // namespace boardtools
