#include "bench/cpu_pair.h"

#include <sched.h>

namespace boardtools {

bool choose_cpu_pair(cpu_pair& pair) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return false;
    pair = cpu_pair{};
    for (int cpu = CPU_SETSIZE - 1; cpu >= 0 && pair.pc < 0; --cpu) {
        if (!CPU_ISSET(cpu, &allowed))
            continue;
        if (pair.board < 0)
            pair.board = cpu;
        else
            pair.pc = cpu;
    }
    return pair.pc >= 0;
}

bool allowed_cpus(cpu_set_t& allowed) {
    CPU_ZERO(&allowed);
    return sched_getaffinity(0, sizeof allowed, &allowed) == 0;
}

bool allow_cpus(const cpu_set_t& allowed) {
    return sched_setaffinity(0, sizeof allowed, &allowed) == 0;
}

bool pin_to_cpu(int cpu) {
    cpu_set_t only;
    CPU_ZERO(&only);
    CPU_SET(cpu, &only);
    return sched_setaffinity(0, sizeof only, &only) == 0;
}

} // namespace boardtools
