// What a wait for room holds on DOS beside its start: nothing, for the wait
// only spins (platform/dos/ring_wait.cpp).
#pragma once

#include <cstdint>

namespace boardtools {

struct ring_wait_state {
    // A spin goes on at the first free slot: nothing else runs meanwhile.
    static constexpr bool room_enough(std::uint8_t room) { return room != 0; }
};

} // namespace boardtools
