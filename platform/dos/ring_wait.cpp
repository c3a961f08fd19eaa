// Waiting for room in the command ring, timed by the BIOS tick count.

#include "platform/dos/interface/ring_wait.h"
#include "platform/dos/dos_calls.h"

namespace boardtools {

namespace {

// Two seconds at 18.2 ticks a second, rounded up. The count returns to 0 at
// midnight; a wait across it gives its notice early, which does no harm.
constexpr std::uint32_t STALL_NOTICE_TICKS = 37;
constexpr int SPINS_PER_PAUSE = 64;

} // namespace

ring_wait::ring_wait() : start_ticks_(dos::bios_ticks()) {}

void ring_wait::pause() {
    for (int i = 0; i < SPINS_PER_PAUSE; ++i) {
        __builtin_ia32_pause();
    }
    // Once the board is known to stall, let DOS look at the keyboard between
    // polls, so that Ctrl-C can end the wait.
    if (noticed_) {
        dos::input_waiting();
    }
}

bool ring_wait::notice_due() {
    if (noticed_ || dos::bios_ticks() - start_ticks_ < STALL_NOTICE_TICKS) {
        return false;
    }
    noticed_ = true;
    return true;
}

} // namespace boardtools
