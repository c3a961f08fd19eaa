// The bare limit of the link: one process puts bytes with the waiting put,
// another reads them as the board does, over one shared window.
#pragma once

#include "bench/cpu_pair.h"

#include <cstddef>

namespace boardtools {

// Pumps count bytes through a fresh shared window, the PC side kept on
// pair.pc and the board side on pair.board. Returns bytes per second from the
// board's first byte read to its last, the span that boardsim --stats times;
// 0 when count is 0 or the two sides could not be run.
double ring_pump_bytes_per_second(std::size_t count, const cpu_pair& pair);

} // namespace boardtools
