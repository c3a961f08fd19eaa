// A simulated window file cut short while it is mapped: the next access past
// its new end faults (SIGBUS). Watching the mapping tells such a fault from
// any other, and names the window in the line that tells of it.
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <string>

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

} // namespace boardtools
