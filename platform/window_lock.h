// One user of each side per window: each side holds a lock on a byte of its
// own, just past the window's used bytes, for as long as it runs. The locks
// belong to the open window's descriptor, so they end with the process,
// however it ends: nothing stale is left behind.
#pragma once

#include <sys/types.h>

namespace boardtools {

// The PC side is bmpload or boardcmd; the board side is the emulator.
enum class window_side { pc, board };

// Takes side's lock on the window open on fd, whose byte 0 is at address in
// the file. On refusal returns false and sets reason to a short text of why.
[[nodiscard]] bool lock_window_side(int fd, off_t address, window_side side, const char*& reason);

// True while another open of the window holds side's lock: for the PC side,
// that an emulator still serves the window.
[[nodiscard]] bool window_side_held(int fd, off_t address, window_side side);

} // namespace boardtools
