#include "boardsim/idle_backoff.h"

#include "link/window.h"

#include <algorithm>
#include <thread>

namespace boardtools {

namespace {

constexpr auto SPIN_PHASE = std::chrono::milliseconds(2);
constexpr auto FIRST_NAP = std::chrono::microseconds(50);
constexpr int SPINS_PER_CLOCK_READ = 64;

} // namespace

// The clock is read only every SPINS_PER_CLOCK_READ polls: a reader that is
// faster than the PC finds the ring empty often, and must stay cheap.
bool idle_backoff::wait() {
    if (nap_ != clock::duration::zero()) {
        std::this_thread::sleep_for(nap_);
        nap_ = std::min<clock::duration>(nap_ * 2, LONGEST_NAP);
        return false;
    }
    cpu_pause();
    if (++spins_ % SPINS_PER_CLOCK_READ != 0)
        return false;
    const auto now = clock::now();
    if (spins_ == SPINS_PER_CLOCK_READ)
        idle_since_ = now;
    if (now - idle_since_ < SPIN_PHASE)
        return false;
    nap_ = FIRST_NAP;
    return true;
}

} // namespace boardtools
