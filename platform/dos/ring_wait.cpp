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

// The BIOS counts 18.2 ticks a second.
constexpr std::uint32_t US_PER_TICK = 54925;

// The tick count as microseconds. It returns to 0 at midnight; a wait across
// it gives its notice early, which does no harm.
class bios_wait_clock final : public wait_clock {
  public:
    std::uint32_t now_us() override { return dos::bios_ticks() * US_PER_TICK; }
    // Nothing else runs that the time could be given to.
    void nap_us(std::uint32_t) override {}
};

constinit bios_wait_clock system_clock;

} // namespace

ring_wait::ring_wait() : ring_wait(system_clock) {}

ring_wait::ring_wait(wait_clock& clock) : clock_(clock), started_(clock.now_us()) {}

// The window is the board's memory: it cannot be cut short.
void ring_wait::finished() {}

void ring_wait::pause() {
    cpu_pause();
    // A pure spin never enters DOS, which acts on Ctrl-C only in its own
    // calls: once the user has been told, each pause asks DOS whether a key
    // waits, which removes none.
    if (told_)
        dos::input_waiting();
    note_time(clock_.now_us());
}

} // namespace boardtools
