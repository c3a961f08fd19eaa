// Reaching the shared window on this machine: a simulated window file, or the
// real board's memory through /dev/mem. The choice comes from BOARD_WINDOW;
// reach_window (platform/window_bytes.h) is what the PC programs call.
#pragma once

#include "ground/window_layout.h"
#include "platform/linux/doorbell.h"
#include "platform/linux/window_file.h"
#include "platform/linux/window_lock.h"
#include "platform/window_bytes.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>

namespace boardtools {

// The board's memory, where the window lies at REAL_BOARD_ADDRESS
// (ground/window_layout.h), page aligned.
constexpr const char* REAL_BOARD_PATH = "/dev/mem";

// How the window is chosen, as the programs' --help says it.
constexpr const char* WINDOW_CHOICE_HELP =
    "BOARD_WINDOW names the window (default: the per-user simulated one;\n"
    "/dev/mem: the real board).";

// The user's runtime folder, XDG_RUNTIME_DIR, or nullptr when that is unset
// or not an absolute path: a relative one would name a different folder in
// every working folder, and is ignored, as the XDG rules say.
const char* runtime_folder();

// The window path that BOARD_WINDOW names, or the per-user default when it is
// unset or empty: board-window in the runtime folder, else
// /tmp/board-window-<uid>.
std::string window_path();

// Maps the window at path for reading and writing, for side, whose lock it
// takes first and holds for the rest of the run. A simulated window is
// opened as open_window_file does (platform/window_file.h); one of
// WINDOW_FILE_SIZE bytes or more has a doorbell, a shorter one works without.
struct mapped_window {
    volatile std::uint8_t* base = nullptr;
    std::size_t size = 0;
    doorbell bell;
    int file = -1;     // the file's descriptor; -1 for the board's memory
    off_t address = 0; // where the window lies in the file
};
[[nodiscard]] result<mapped_window> map_window(const std::string& path, window_side side);

} // namespace boardtools
