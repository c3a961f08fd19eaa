// What a wait for room holds on Linux beside its start: the stages of a wait
// that spins, then naps (platform/linux/ring_wait.cpp).
#pragma once

#include <cstdint>

namespace boardtools {

struct ring_wait_state {
    std::uint32_t polls = 0;
    std::uint32_t next_nap_us = 0; // 0 while still spinning
    unsigned continued = 0;        // the job continuations counted when the timing began
};

} // namespace boardtools
