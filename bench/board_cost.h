// What boardsim costs while nobody talks to it: processor time when idle,
// and how long a byte put after a quiet spell, or soon after traffic, waits
// to be read.
#pragma once

#include "bench/cpu_pair.h"

#include <string>
#include <vector>

namespace boardtools {

struct board_cost {
    bool ok = false;
    // Run time over IDLE_SPAN once boardsim has seen no byte for QUIET, as a
    // share of one core; one per trial.
    std::vector<double> idle_core_shares;
    // Seconds from a byte's put to cmd_tail moving: after such a quiet spell,
    // and within the first second after a byte.
    std::vector<double> quiet_wake_delays;
    std::vector<double> busy_wake_delays;
};

// Where the measured boardsim finds its window: a window file, which has a
// doorbell, or a PC's memory image (--memory), which has none.
enum class idle_window { file, memory_image };

// Starts boardsim on window (a file made there) on pair.board and, trial
// after trial, lets it go quiet, reads its processor time from /proc, then
// puts a byte and a few more within a second. The bytes are put by the
// calling process, which the caller keeps on pair.pc.
board_cost measure_board_cost(const std::string& window, idle_window kind, const cpu_pair& pair);

} // namespace boardtools
