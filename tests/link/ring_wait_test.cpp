#include "platform/ring_wait.h"

#include "platform/linux/board_generation.h"
#include "platform/linux/room_bell.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using namespace boardtools;

namespace {

using boardtools::ring_wait;

constexpr std::uint32_t STALL_NOTICE_US = 2000000;
constexpr std::uint8_t FULL_ROOM = 255;
constexpr std::uint8_t HALF_ROOM = 128;
// What the system may add to a nap.
constexpr std::uint32_t OVERSLEEP_US = 100;
// Nothing waits longer than this after a stalled board starts reading again.
constexpr std::uint32_t LONGEST_NAP_US = 50000;

// Time passes by one microsecond at each read of the clock and by the whole
// nap, and the system's lateness, at each nap. It starts just before the
// 32-bit count wraps, which the wait must not mind.
struct fake_clock final : boardtools::wait_clock {
    std::uint32_t now = 0xFFFFFF00u;
    std::uint32_t reads = 0;
    struct nap {
        std::uint32_t us;
        std::uint32_t at; // when it began
    };
    std::vector<nap> naps;

    std::uint32_t now_us() override {
        ++reads;
        return ++now;
    }
    void nap_us(std::uint32_t us) override {
        naps.push_back({us, now});
        now += us + OVERSLEEP_US;
    }
};

// A board that begins to read at a steady rate when the wait begins (the
// ring full then), or never; the room it has freed at each look.
struct steady_board {
    double bytes_per_us;
    std::uint32_t from;
    std::uint8_t room(std::uint32_t now) const {
        const double freed = bytes_per_us * static_cast<double>(now - from);
        return static_cast<std::uint8_t>(std::min(freed, static_cast<double>(FULL_ROOM)));
    }
};

// One wait, as the put makes it, until it goes on or the clock has run for
// longest_us; the room it went on with (0 when it did not).
std::uint8_t wait_once(fake_clock& clock, double bytes_per_us,
                       std::uint32_t longest_us = 10 * STALL_NOTICE_US) {
    const steady_board board{bytes_per_us, clock.now};
    ring_wait wait(clock);
    while (clock.now - board.from < longest_us) {
        EXPECT_TRUE(wait.pause());
        const std::uint8_t room = board.room(clock.now);
        if (wait.room_enough(room)) {
            EXPECT_TRUE(wait.finished());
            return room;
        }
    }
    return 0;
}

// A fast board is known for fast, and caught by the spin, within a few dozen
// waits, whatever the waits before have seen.
TEST(ring_wait_test, spins_for_a_board_that_frees_the_room_within_microseconds) {
    fake_clock clock;
    constexpr int KNOWN_AFTER = 64;
    for (int wait = 0; wait < KNOWN_AFTER; ++wait)
        wait_once(clock, 32);
    const std::uint32_t reads = clock.reads;
    const std::size_t naps = clock.naps.size();
    int pauses = 0;
    for (int wait = 0; wait < 10; ++wait) {
        // Half the ring in 4 us, as an emulator at full speed frees it.
        const steady_board board{32, clock.now};
        ring_wait spin(clock);
        std::uint8_t room = 0;
        do {
            EXPECT_TRUE(spin.pause());
            ++pauses;
            room = board.room(clock.now);
        } while (!spin.room_enough(room));
        EXPECT_TRUE(spin.finished());
        EXPECT_GE(room, HALF_ROOM);
    }
    EXPECT_EQ(clock.naps.size(), naps) << "a fast board must be caught without a nap";
    EXPECT_GT(pauses, 4 * static_cast<int>(clock.reads - reads))
        << "the clock is read on most polls";
}

struct steady_rate_test : ::testing::TestWithParam<double> {};

// A board that reads at a steady rate wakes the PC once or twice for each
// ring's worth, once the waits have seen its rate, and never runs dry
// meanwhile, though each nap ends a tenth of a millisecond late.
TEST_P(steady_rate_test, wakes_the_pc_once_for_room_worth_it_and_never_lets_the_ring_run_dry) {
    const double bytes_per_us = GetParam() / 1e6;
    fake_clock clock;
    // A board a hundred times faster than the waits before have seen
    // empties the ring in the first few.
    constexpr int LEARNING = 10;
    for (int wait = 0; wait < LEARNING; ++wait)
        wait_once(clock, bytes_per_us);
    const std::size_t naps = clock.naps.size();
    constexpr int WAITS = 40;
    int spun = 0;
    for (int wait = 0; wait < WAITS; ++wait) {
        const std::uint32_t began = clock.now;
        const std::size_t before = clock.naps.size();
        const std::uint8_t room = wait_once(clock, bytes_per_us);
        EXPECT_GE(room, HALF_ROOM) << "wait " << wait;
        EXPECT_LT(room, FULL_ROOM) << "the ring ran dry in wait " << wait;
        ASSERT_GT(clock.naps.size(), before);
        spun += clock.naps[before].at - began > 10;
    }
    EXPECT_LE(clock.naps.size() - naps, 2u * WAITS);
    EXPECT_LE(spun, 1) << "a slow board is not spun for at every wait";
}

INSTANTIATE_TEST_SUITE_P(bytes_a_second, steady_rate_test,
                         ::testing::Values(5000.0, 50000.0, 200000.0, 500000.0),
                         [](const ::testing::TestParamInfo<double>& info) {
                             return std::to_string(static_cast<int>(info.param));
                         });

TEST(ring_wait_test, a_stalled_board_costs_a_few_wake_ups_a_second_and_is_seen_when_it_reads) {
    fake_clock clock;
    wait_once(clock, 0.05); // a board the wait has known to read 50 kB/s
    const std::size_t naps = clock.naps.size();
    EXPECT_EQ(wait_once(clock, 0, STALL_NOTICE_US), 0);
    EXPECT_LE(clock.naps.size() - naps, 2 * STALL_NOTICE_US / LONGEST_NAP_US);
    for (std::size_t i = naps; i < clock.naps.size(); ++i)
        EXPECT_LE(clock.naps[i].us, LONGEST_NAP_US);
}

TEST(ring_wait_test, the_stall_notice_is_due_once_at_the_first_pause_after_two_seconds) {
    fake_clock clock;
    const std::uint32_t start = clock.now;
    ring_wait wait(clock);
    EXPECT_FALSE(wait.notice_due());
    while (clock.now - start < STALL_NOTICE_US) {
        EXPECT_TRUE(wait.pause());
        ASSERT_FALSE(wait.room_enough(0));
        if (wait.notice_due())
            break;
    }
    EXPECT_GE(clock.now - start, STALL_NOTICE_US);
    EXPECT_LE(clock.now - start, STALL_NOTICE_US + 2 * OVERSLEEP_US) << "the notice came late";
    for (int pauses = 0; pauses < 100; ++pauses) {
        EXPECT_TRUE(wait.pause());
        ASSERT_FALSE(wait.room_enough(0));
        EXPECT_FALSE(wait.notice_due()) << "the notice is given once per wait";
    }
}

// A window file's last bytes, with a board that counted itself in; the
// bell, armed and woken, is in the test's own memory.
struct bell_window {
    alignas(4096) std::uint8_t memory[WINDOW_FILE_SIZE] = {};
    room_bell bell{memory};
    bell_window() { board_generation(memory).store(1); }
    std::uint32_t request() const {
        return std::atomic_ref<const std::uint32_t>(
                   *reinterpret_cast<const std::uint32_t*>(memory + ROOM_BELL_OFFSET))
            .load();
    }
};

// The board's side of one wait on the bell: once the PC has asked, or given
// up on that after given, it frees the whole ring and rings. True in asked
// when the PC asked.
std::thread ring_when_asked(bell_window& window, std::atomic<int>& room, std::atomic<bool>& asked,
                            std::chrono::milliseconds given) {
    return std::thread([&window, &room, &asked, given] {
        const auto give_up = std::chrono::steady_clock::now() + given;
        while (window.request() == 0 && std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        asked = window.request() != 0;
        room = FULL_ROOM;
        window.bell.tell_room(FULL_ROOM);
    });
}

// One wait on the system's clock until room rings in.
void wait_for_the_ring(const std::atomic<int>& room) {
    ring_wait wait;
    for (;;) {
        EXPECT_TRUE(wait.pause());
        if (wait.room_enough(static_cast<std::uint8_t>(room.load())))
            break;
    }
    EXPECT_TRUE(wait.finished());
}

// Through the room bell the PC sleeps until the board rings it, once the
// board has said it rings it; of a board that has not (an emulator that
// knows nothing of the bell), the PC never asks, and naps instead.
TEST(room_bell_test, the_pc_sleeps_on_it_only_when_the_board_rings_it) {
    for (const bool rung : {true, false}) {
        bell_window window;
        if (rung)
            window.bell.announce();
        use_room_bell(window.bell);
        std::atomic<int> room{0};
        std::atomic<bool> asked{false};
        // Only a hang guard where the PC asks; where it must not, the time
        // it is given to.
        std::thread board =
            ring_when_asked(window, room, asked, std::chrono::milliseconds(rung ? 5000 : 200));
        wait_for_the_ring(room);
        board.join();
        EXPECT_EQ(asked, rung) << rung;
        EXPECT_EQ(window.request(), 0u) << "a finished wait leaves no request behind";
        use_room_bell({});
    }
}

// A board that has just rung reads a slice as fast as the PC puts it: the
// next wait spins for it before it asks for the bell.
TEST(room_bell_test, the_wait_after_a_ring_spins_first) {
    bell_window window;
    window.bell.announce();
    use_room_bell(window.bell);
    std::atomic<int> room{0};
    std::atomic<bool> asked{false};
    std::thread board = ring_when_asked(window, room, asked, std::chrono::milliseconds(5000));
    wait_for_the_ring(room);
    board.join();
    ASSERT_TRUE(asked);
    fake_clock clock;
    // Half the ring in 4 us, as the board frees it within a slice.
    const steady_board fast{32, clock.now};
    ring_wait spin(clock);
    do {
        EXPECT_TRUE(spin.pause());
        ASSERT_EQ(window.request(), 0u) << "asked for the bell at " << clock.now - fast.from;
    } while (!spin.room_enough(fast.room(clock.now)));
    EXPECT_TRUE(spin.finished());
    EXPECT_TRUE(clock.naps.empty());
    use_room_bell({});
}

} // namespace
