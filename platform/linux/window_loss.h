// A simulated window file cut short while it is mapped: the next access past
// its new end faults (SIGBUS). Watching the mapping tells such a fault from
// any other, and names the window in the line that tells of it.
#pragma once

#include "platform/linux/window_lock.h"

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>

namespace boardtools {

// Watches the size bytes mapped at base from path, for the rest of the run. A
// fault in them is told in one line ("program: window PATH: changed size
// while in use"); with stop, the window then reads as zeros and stop is set,
// so that serving ends; without, the program leaves key mode and ends with
// status 1. A fault elsewhere takes SIGBUS's default action. False when the
// handler could not be set, with errno telling why.
[[nodiscard]] bool watch_window(const char* program, volatile std::uint8_t* base, std::size_t size,
                                const std::string& path, volatile std::sig_atomic_t* stop);

// True once a fault in a window watched with a stop has been met.
bool window_lost();

// Watches besides the file open on fd that holds the window at address,
// mapped for side as watch_window was told: a cut that leaves the window's
// page raises no fault, on the PC side the emulator may go, and another may
// take its place. These are looked for by the calls below and end the
// window's use as a fault in it does, once.
void watch_window_file(int fd, off_t address, window_side side);
// Looks at the watched file now and then: at the first call, then at most
// every tenth of a second, so that a caller may call it on every pass of a
// loop. A file cut below the window's end is told as "changed size while in
// use"; on the PC side, a window whose board side's lock is free as "not
// served by any boardsim", and one served by another boardsim than the one
// that served it first (platform/board_generation.h) as "its boardsim was
// replaced while in use". Nothing without a watched file.
void look_at_window();
// A look for a cut only, at once: for the end of a wait or of a run, which a
// cut may just precede. An emulator that has gone by then may have read all.
void check_window_cut();
// The last look of a PC program, at once, as it ends: for a cut, and for a
// board replaced since it began, which the looks may have missed when the
// new one took over between two of them.
void last_look_at_window();

} // namespace boardtools
