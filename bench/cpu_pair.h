// The two processors that every two-sided measurement runs on: the PC side on
// one, the board side on the other. The bare ring and the programs use the
// same pair, so that their figures compare; unpinned, the scheduler moves the
// two sides between processors whose distance differs and the figures scatter.
#pragma once

#include <sched.h>

namespace boardtools {

struct cpu_pair {
    int pc = -1;
    int board = -1;
};

// The last two processors that this process may run on, which take fewer of
// the system's interrupts and its own work than the first ones; false when it
// may run on fewer than two.
bool choose_cpu_pair(cpu_pair& pair);

// Keeps the calling process on cpu from now on; false when that is refused.
bool pin_to_cpu(int cpu);

// The processors the calling process may run on; false when they cannot be read.
bool allowed_cpus(cpu_set_t& allowed);
// Lets the calling process run on allowed from now on; false when that is refused.
bool allow_cpus(const cpu_set_t& allowed);

} // namespace boardtools
