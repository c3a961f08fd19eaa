#include "boardsim/idle_backoff.h"

#include "platform/window_bytes.h"

#include <algorithm>
#include <thread>

namespace boardtools {

namespace {

constexpr auto SPIN_PHASE = std::chrono::milliseconds(2);
constexpr auto FIRST_NAP = std::chrono::microseconds(50);
// The ceilings of the nap: short during the first second of quiet, when the
// PC side is likely to go on; long after it, as long as the 20 ms within
// which a byte must be seen allows. A window with a doorbell sleeps on it
// after the first second instead (boardsim/serve.cpp).
constexpr auto SHORT_QUIET = std::chrono::seconds(1);
constexpr auto SHORT_QUIET_NAP = std::chrono::microseconds(1000);
constexpr int SPINS_PER_CLOCK_READ = 64;

class steady_idle_clock final : public idle_clock {
  public:
    clock::time_point now() override { return clock::now(); }
    void nap(clock::duration how_long) override { std::this_thread::sleep_for(how_long); }
};

steady_idle_clock system_clock;

} // namespace

idle_backoff::idle_backoff() : idle_backoff(system_clock) {}

idle_backoff::idle_backoff(idle_clock& clock) : clock_(clock) {}

// The clock is read only every SPINS_PER_CLOCK_READ polls: a reader that is
// faster than the PC finds the ring empty often, and must stay cheap.
bool idle_backoff::wait() {
    if (nap_ != clock::duration::zero()) {
        clock_.nap(nap_);
        long_quiet_ = clock_.now() - idle_since_ >= SHORT_QUIET;
        const clock::duration ceiling = long_quiet_ ? LONG_QUIET_NAP : SHORT_QUIET_NAP;
        nap_ = std::min<clock::duration>(nap_ * 2, ceiling);
        return false;
    }
    cpu_pause();
    if (++spins_ % SPINS_PER_CLOCK_READ != 0)
        return false;
    const auto now = clock_.now();
    if (spins_ == SPINS_PER_CLOCK_READ)
        idle_since_ = now;
    if (now - idle_since_ < SPIN_PHASE)
        return false;
    nap_ = FIRST_NAP;
    return true;
}

} // namespace boardtools
