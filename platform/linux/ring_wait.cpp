#include "platform/ring_wait.h"

#include "platform/linux/signal_scope.h"
#include "platform/linux/window_loss.h"
#include "platform/window_bytes.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace boardtools {

namespace {

// A wake-up costs tens of microseconds of processor time here, and a nap
// oversleeps by up to a tenth of a millisecond: a put that waits for a slow
// board goes on only once room worth that is free, and sleeps until then,
// so that a board reading 5 kB/s wakes the PC some twenty times a second.
// Room is worth a wake-up once no more than what the board reads in LATE_US
// is left unread (but at least LEAST_LEFT, and at least half the ring free):
// the ring still holds that when the PC is late to wake.
constexpr std::uint8_t FULL_ROOM = 255;
constexpr std::uint8_t HALF_ROOM = 128;
constexpr std::uint8_t LEAST_LEFT = 16;
constexpr double LATE_US = 200;

// A board that frees the room within SPIN_US is caught by a spin, which
// keeps pace with it at no wake-up's cost; a wait spins while the board
// has been that fast or has just rung the room bell, and otherwise every
// PROBE_EVERY waits, so that a fast board held up once is soon known for
// fast again. The clock costs about as
// much as a look at the ring: while spinning it is read only every few polls.
constexpr std::uint32_t SPIN_US = 10;
constexpr unsigned PROBE_EVERY = 64;
constexpr std::uint32_t POLLS_PER_CLOCK_READ = 8;

// Before the board's speed is known, a nap is short enough that a board
// reading 500 kB/s cannot drain the ring meanwhile. A nap that finds no room
// is followed by one twice as long, up to LONGEST_NAP_US, so that a stalled
// board costs next to nothing and is seen within that once it reads. Asleep
// on the room bell, the wait still wakes every LONGEST_RING_US, to look at
// the window (platform/window_loss.h) and so as not to depend on the bell
// alone.
constexpr std::uint32_t FIRST_NAP_US = 300;
constexpr std::uint32_t SHORTEST_NAP_US = 50;
constexpr std::uint32_t LONGEST_NAP_US = 50000;
constexpr std::uint32_t LONGEST_RING_US = 100000;

// A wait that found the ring empty saw the board read at least this much
// faster than its figure says: the next one naps as if it did.
constexpr double DRY_SPEED_UP = 2;

// What the waits have seen of the board, for the next one: its speed in
// bytes a microsecond over the last wait that slept (0 before the first),
// whether the last wait that spun caught it (or the last one rung awake),
// and the waits since one spun.
double board_rate = 0;
bool board_fast = true;
unsigned waits_since_spin = 0;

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

std::uint8_t room_worth_waking(double rate) {
    if (rate == 0)
        return HALF_ROOM;
    const double left = std::clamp(rate * LATE_US, static_cast<double>(LEAST_LEFT),
                                   static_cast<double>(FULL_ROOM - HALF_ROOM));
    return static_cast<std::uint8_t>(FULL_ROOM - static_cast<int>(left));
}

// The first nap of a wait: until the room worth a wake-up should be free.
std::uint32_t first_nap_us(std::uint8_t wanted) {
    if (board_rate == 0)
        return FIRST_NAP_US;
    const double us = static_cast<double>(wanted) / board_rate;
    return static_cast<std::uint32_t>(
        std::clamp(us, static_cast<double>(SHORTEST_NAP_US), static_cast<double>(LONGEST_NAP_US)));
}

} // namespace

ring_wait::ring_wait() : ring_wait(system_clock) {}

ring_wait::ring_wait(wait_clock& clock) : clock_(clock), started_(clock.now_us()) {
    looked_us = started_;
    continued = times_continued();
    bell = room_bell_in_use();
    room_wanted = room_worth_waking(board_rate);
    room_needed = room_wanted;
    if (!board_fast && ++waits_since_spin < PROBE_EVERY)
        step = bell.rung() ? stage::arming : stage::napping;
    else
        waits_since_spin = 0;
}

result<void> ring_wait::finished() {
    if (step == stage::spinning) {
        board_fast = true;
        return {};
    }
    if (step == stage::arming || step == stage::ringing)
        bell.disarm();
    if (!slept)
        return {};
    // A board that has just rung for the room reads a slice at a time, as
    // fast as the PC puts it: the next wait spins for it first. And room
    // that the board has rung for is no cut.
    if (rung_awake)
        board_fast = true;
    else
        TRY(check_window_cut());
    // The room was read right after the last look at the clock.
    const std::uint32_t waited = std::max<std::uint32_t>(looked_us - started_, 1);
    board_rate = static_cast<double>(room_seen) / waited;
    // A ring found empty tells only that the board read at least that fast.
    if (room_seen == FULL_ROOM)
        board_rate *= DRY_SPEED_UP;
    return {};
}

result<void> ring_wait::pause() {
    // The time now, after any job stop has begun the timing again. A clock
    // read costs about as much as a look at the ring, and a wake-up's worth
    // when the caches are cold: a wait reads it once after each sleep.
    const auto now = [this] {
        looked_us = clock_.now_us();
        skip_stopped_time(*this, started_, looked_us);
        note_time(looked_us);
        return looked_us;
    };
    if (step == stage::spinning) {
        cpu_pause();
        if (++polls % POLLS_PER_CLOCK_READ != 0 || now() - started_ < SPIN_US)
            return {};
        board_fast = false;
        step = bell.rung() ? stage::arming : stage::napping;
    }
    if (step == stage::arming) {
        bell.arm(room_wanted);
        room_needed = room_wanted;
        step = stage::ringing;
        return {};
    }
    // Sleeps end when the notice is due, so that it comes on time.
    const std::uint32_t waited = looked_us - started_;
    const std::uint32_t notice_in = late_ ? LONGEST_RING_US : STALL_NOTICE_US - waited;
    if (step == stage::ringing) {
        rung_awake = bell.sleep(room_wanted, std::min(LONGEST_RING_US, notice_in));
        step = stage::arming;
    } else {
        nap_us = nap_us == 0 ? first_nap_us(room_wanted) : std::min(nap_us * 2, LONGEST_NAP_US);
        clock_.nap_us(std::min(nap_us, notice_in));
        rung_awake = false;
    }
    slept = true;
    room_needed = 1;
    TRY(look_at_window());
    now();
    return {};
}

} // namespace boardtools
