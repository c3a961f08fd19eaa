// A simulated window file cut short while it is mapped: the next access past
// its new end faults (SIGBUS). Watching the mapping tells such a fault from
// any other, and names the window in the line that tells of it.
#pragma once

#include "ground/result.h"
#include "platform/linux/window_lock.h"

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>

namespace boardtools {

// Watches the size bytes mapped at base from path, for the rest of the run. A
// fault in them is told in one line by the handler, which no program can be
// asked to tell ("program: window PATH: changed size while in use"); with
// stop, the window then reads as zeros and stop is set, so that serving
// ends; without, the program leaves key mode and ends with status 1. A
// fault elsewhere takes SIGBUS's default action.
[[nodiscard]] result<void> watch_window(const char* program, volatile std::uint8_t* base,
                                        std::size_t size, const std::string& path,
                                        volatile std::sig_atomic_t* stop);

// True once the window has been lost: a fault in it, or a look below that
// found it lost.
bool window_lost();

// Watches besides the file open on fd that holds the window at address,
// mapped for side as watch_window was told: a cut that leaves the window's
// page raises no fault, on the PC side the emulator may go, and another may
// take its place. These are looked for by the calls below, which tell of
// nothing: the first that finds the window lost gives the failure to its
// caller, and with a stop the window then reads as zeros and stop is set,
// as after a fault in it. Each finds a window lost once; a later look finds
// nothing more.
void watch_window_file(int fd, off_t address, window_side side);
// Looks at the watched file now and then: at the first call, then at most
// every tenth of a second, so that a caller may call it on every pass of a
// loop. It finds a file cut below the window's end (cause::window_cut); on
// the PC side, a window whose board side's lock is free
// (cause::window_unserved), and one served by another boardsim than the one
// that served it first (platform/board_generation.h; cause::board_replaced).
// Nothing without a watched file.
[[nodiscard]] result<void> look_at_window();
// A look for a cut only, at once: for the end of a wait or of a run, which a
// cut may just precede. An emulator that has gone by then may have read all.
[[nodiscard]] result<void> check_window_cut();
// The last look of a PC program, at once, as it ends: for a cut, and for a
// board replaced since it began, which the looks may have missed when the
// new one took over between two of them.
[[nodiscard]] result<void> last_look_at_window();

} // namespace boardtools
