// Reaching the shared window on this machine: a simulated window file, or the
// real board's memory through /dev/mem. The choice comes from BOARD_WINDOW;
// reach_window (platform/window_bytes.h) is what the PC programs call.
#pragma once

#include <cstdint>
#include <string>

namespace boardtools {

constexpr const char* REAL_BOARD_PATH = "/dev/mem";

// The window path that BOARD_WINDOW names, or the per-user default when it is unset or empty.
std::string window_path();

// Maps the window at path for reading and writing. A simulated window is
// refused unless it is a regular file of the user's own, not a symlink, not
// writable by group or others, and at least WINDOW_SIZE bytes long; with
// create set, a missing one is made (mode 0600, zero filled). On refusal it
// returns nullptr and sets reason to a short text of why.
volatile std::uint8_t* map_window(const std::string& path, bool create, std::string& reason);

} // namespace boardtools
