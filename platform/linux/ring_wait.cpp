#include "platform/ring_wait.h"

#include "platform/linux/signal_scope.h"
#include "platform/linux/window_loss.h"
#include "platform/window_bytes.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace boardtools {

namespace {

// A board that reads faster than one byte in SPIN_US is caught by the spin;
// one that reads slower drains 255 bytes in no less than 255 x SPIN_US, which
// the first nap stays well below. FIRST_NAP_US is also below the time a board
// reading 500 kB/s in bursts takes to drain the ring (510 us), with room for
// the system's timer slack. A wake-up costs about 10 us of processor time, the
// spin SPIN_US: at one wait per nap a slow board costs the PC under 5% of a
// core. A board that has freed nothing for SLOW_BOARD_US reads slower than
// 1 kB/s or has stalled: the naps then double, up to LONGEST_NAP_US, so that
// a stalled board costs next to nothing and is seen within that once it reads.
constexpr std::uint32_t SPIN_US = 5;
constexpr std::uint32_t FIRST_NAP_US = 300;
constexpr std::uint32_t SLOW_BOARD_US = 1000;
constexpr std::uint32_t LONGEST_NAP_US = 2000;
// A clock read costs about as much as a poll: while spinning it is read
// only every few polls.
constexpr std::uint32_t POLLS_PER_CLOCK_READ = 8;

class steady_wait_clock final : public wait_clock {
  public:
    std::uint32_t now_us() override {
        const auto since = std::chrono::steady_clock::now().time_since_epoch();
        return static_cast<std::uint32_t>(
            std::chrono::duration_cast<std::chrono::microseconds>(since).count());
    }
    void nap_us(std::uint32_t us) override {
        std::this_thread::sleep_for(std::chrono::microseconds(us));
    }
};

steady_wait_clock system_clock;

// A job stop (Ctrl-Z until fg) is no waiting: once the program has been
// continued since, the timing begins again at now.
void skip_stopped_time(ring_wait_state& state, std::uint32_t& started, std::uint32_t now) {
    const unsigned continued = times_continued();
    if (continued == state.continued)
        return;
    state.continued = continued;
    started = now;
}

} // namespace

ring_wait::ring_wait() : ring_wait(system_clock) {}

ring_wait::ring_wait(wait_clock& clock) : clock_(clock), started_(clock.now_us()) {
    continued = times_continued();
}

result<void> ring_wait::finished() {
    if (next_nap_us != 0)
        return check_window_cut();
    return {};
}

result<void> ring_wait::pause() {
    if (next_nap_us == 0) {
        cpu_pause();
        if (++polls % POLLS_PER_CLOCK_READ != 0)
            return {};
        const std::uint32_t now = clock_.now_us();
        skip_stopped_time(*this, started_, now);
        note_time(now);
        if (now - started_ < SPIN_US)
            return {};
        next_nap_us = FIRST_NAP_US;
    }
    clock_.nap_us(next_nap_us);
    TRY(look_at_window());
    const std::uint32_t now = clock_.now_us();
    skip_stopped_time(*this, started_, now);
    note_time(now);
    if (now - started_ >= SLOW_BOARD_US)
        next_nap_us = std::min(next_nap_us * 2, LONGEST_NAP_US);
    return {};
}

} // namespace boardtools
