// Reaching the shared window on this machine: a simulated window file, or the
// real board's memory through /dev/mem. The choice comes from BOARD_WINDOW;
// reach_window (platform/window_bytes.h) is what the PC programs call.
#pragma once

#include "platform/doorbell.h"
#include "platform/window_bytes.h"
#include "platform/window_lock.h"

#include <cstdint>
#include <string>

namespace boardtools {

constexpr const char* REAL_BOARD_PATH = "/dev/mem";

// The window path that BOARD_WINDOW names, or the per-user default when it is unset or empty.
std::string window_path();

// Maps the window at path for reading and writing, for side, whose lock it
// takes first and holds for the rest of the run. A simulated window is
// refused unless it is a regular file of the user's own with one name, not a
// symlink, not writable by group or others, and at least WINDOW_SIZE bytes
// long; for the board side a missing one is made (mode 0600, zero filled).
// A window file made here is WINDOW_FILE_SIZE long, which gives it a doorbell;
// a shorter one works without.
struct mapped_window {
    volatile std::uint8_t* base = nullptr; // nullptr: refused
    doorbell bell;
};
// On refusal base is nullptr and reason a short text of why.
mapped_window map_window(const std::string& path, window_side side, std::string& reason);

// Maps the window at path for side into bytes, as reach_window does for the
// PC side (platform/window_bytes.h); false after one line on the error
// stream ("program: window PATH: reason").
bool reach_window(const char* program, const std::string& path, window_side side,
                  window_bytes& bytes);

// Looks at the simulated window file that map_window mapped, now and then:
// at the first call, then at most every tenth of a second, so that a caller
// may call it on every pass of a loop. A file cut below what is mapped of it,
// or on the PC side one whose emulator has gone, ends its use
// (end_window_use, platform/signal_scope.h). Nothing for the real board.
void watch_window();
// A look for a cut only, at once: for the end of a wait or of a run, which a
// cut may just precede. An emulator that has gone by then may have read all.
void check_window();

// Makes the window at path when it is missing, as the board side does, but
// neither maps it nor takes a side: for a PC side that must find a window
// before its board starts. False with reason set as map_window does.
bool make_window_file(const std::string& path, std::string& reason);

} // namespace boardtools
