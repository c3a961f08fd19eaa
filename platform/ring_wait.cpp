#include "platform/ring_wait.h"

#include "platform/window_bytes.h"

#include <chrono>
#include <thread>

namespace boardtools {

namespace {

// Microseconds of the steady clock, modulo 2^32: a difference of two is right
// for any wait under an hour, and the wait's stages are latched before that.
std::uint32_t now_us() {
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(since).count());
}

// Past this long without room the waiting stops burning a core.
constexpr std::uint32_t SPIN_PHASE_US = 1000;
constexpr auto NAP = std::chrono::microseconds(50);
// Past this long without room the user is told once why nothing moves.
constexpr std::uint32_t STALL_NOTICE_US = 2000000;
constexpr std::uint32_t POLLS_PER_CLOCK_READ = 256;

} // namespace

ring_wait::ring_wait() : started_(now_us()) {}

void ring_wait::pause() {
    cpu_pause();
    if (++polls_ % POLLS_PER_CLOCK_READ != 0)
        return;
    const std::uint32_t waited = now_us() - started_;
    late_ = late_ || waited >= STALL_NOTICE_US;
    napping_ = napping_ || waited >= SPIN_PHASE_US;
    if (napping_)
        std::this_thread::sleep_for(NAP);
}

bool ring_wait::notice_due() {
    if (!late_ || told_)
        return false;
    told_ = true;
    return true;
}

} // namespace boardtools
