// Waiting for room in the command ring: a single-tasking program spins,
// timed by the BIOS tick count.

#include "platform/ring_wait.h"

#include "platform/dos/dos_calls.h"
#include "platform/window_bytes.h"

// The shared declaration's other fields serve the stages of a wait that
// naps; this one only spins, and needs only its start and the notice.
#pragma clang diagnostic ignored "-Wunused-private-field"

namespace boardtools {

namespace {

// Two seconds at 18.2 ticks a second, rounded up. The count returns to 0 at
// midnight; a wait across it gives its notice early, which does no harm.
constexpr std::uint32_t STALL_NOTICE_TICKS = 37;

} // namespace

ring_wait::ring_wait() : started_(dos::bios_ticks()) {}

void ring_wait::pause() {
    cpu_pause();
    // A pure spin never enters DOS, which acts on Ctrl-C only in its own
    // calls: once the user has been told, each pause asks DOS whether a key
    // waits, which removes none.
    if (told_) {
        dos::input_waiting();
    }
}

bool ring_wait::notice_due() {
    if (told_ || dos::bios_ticks() - started_ < STALL_NOTICE_TICKS) {
        return false;
    }
    told_ = true;
    return true;
}

} // namespace boardtools
