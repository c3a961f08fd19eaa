// What boardsim costs while nobody talks to it: processor time when idle,
// and how long a byte put after a quiet spell waits to be read.
#pragma once

#include "bench/cpu_pair.h"

#include <string>
#include <vector>

namespace boardtools {

struct board_cost {
    bool ok = false;
    double idle_core_share = 0;      // run time over the idle span, as a share of one core
    std::vector<double> wake_delays; // seconds from a byte's put to cmd_tail moving, one per trial
};

// Starts boardsim --window window on pair.board, lets it idle, reads its
// processor time from /proc, then puts one byte after each quiet second. The
// bytes are put by the calling process, which the caller keeps on pair.pc.
board_cost measure_board_cost(const std::string& window, const cpu_pair& pair);

} // namespace boardtools
