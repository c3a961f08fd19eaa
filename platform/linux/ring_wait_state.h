// What a wait for room holds on Linux beside its start: the stages of a wait
// that spins for a fast board, then sleeps, on the window's room bell or in
// naps (platform/linux/ring_wait.cpp).
#pragma once

#include "platform/linux/room_bell.h"

#include <cstdint>

namespace boardtools {

struct ring_wait_state {
    // True when room is worth going on with: what a wake-up is worth while
    // the wait spins or before it sleeps, any room once it has slept (the
    // wake-up is spent).
    bool room_enough(std::uint8_t room) {
        room_seen = room;
        return room >= room_needed;
    }

    enum class stage : std::uint8_t {
        spinning, // for a board fast enough to free the room meanwhile
        napping,  // naps sized from the board's speed
        arming,   // the room bell's request comes next
        ringing,  // asleep on the room bell until the board rings it
    };
    stage step = stage::spinning;
    std::uint8_t room_wanted = 1; // the room worth a wake-up
    std::uint8_t room_needed = 1; // the room that the next look goes on with
    std::uint8_t room_seen = 0;   // at the last look
    bool slept = false;
    bool rung_awake = false; // the last sleep ended as the board rang the room bell
    std::uint32_t polls = 0;
    std::uint32_t nap_us = 0;    // the last nap; 0 before the first
    std::uint32_t looked_us = 0; // the clock at its last reading
    unsigned continued = 0;      // the job continuations counted when the timing began
    room_bell bell;
};

} // namespace boardtools
