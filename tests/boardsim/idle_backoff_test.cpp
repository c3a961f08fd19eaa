#include "boardsim/idle_backoff.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

using namespace boardtools;

namespace {

using namespace std::chrono_literals;
using clock_type = idle_clock::clock;

// Time passes by one microsecond at each read of the clock and by the whole
// nap at each nap.
struct fake_clock final : idle_clock {
    clock_type::time_point at{};
    struct nap_taken {
        clock_type::duration length;
        clock_type::time_point began;
    };
    std::vector<nap_taken> naps;

    clock_type::time_point now() override { return at += 1us; }
    void nap(clock_type::duration how_long) override {
        naps.push_back({how_long, at});
        at += how_long;
    }
};

// Waits until the clock has run on for span; how many waits that took. The
// count bounds the loop should the clock stop.
long wait_for(idle_backoff& idle, fake_clock& clock, clock_type::duration span) {
    const clock_type::time_point end = clock.at + span;
    long waits = 0;
    for (; clock.at < end && waits < 100000000; ++waits)
        idle.wait();
    return waits;
}

TEST(idle_backoff_test, polls_at_full_pace_after_traffic_then_starts_napping_once) {
    fake_clock clock;
    idle_backoff idle(clock);
    int starts = 0;
    long waits = 0;
    while (clock.naps.size() < 20 && waits < 10000000) {
        starts += idle.wait() ? 1 : 0;
        ++waits;
    }
    EXPECT_EQ(starts, 1);
    EXPECT_GE(clock.naps.front().began - clock_type::time_point{}, 1ms)
        << "a PC side a little late must find the board still polling";
    EXPECT_GT(waits, 1000) << "the clock is read on every poll";
}

TEST(idle_backoff_test, naps_grow_with_the_quiet_within_the_bounds_on_seeing_a_byte) {
    fake_clock clock;
    idle_backoff idle(clock);
    wait_for(idle, clock, 10s);
    struct span {
        clock_type::duration from, to, longest_nap;
    };
    // A byte put during the first second of quiet is seen within 2 ms, later within 20 ms.
    for (const span& s : {span{0s, 1s, 2ms - 100us}, span{1s, 10s, 20ms - 1ms}}) {
        for (const fake_clock::nap_taken& nap : clock.naps) {
            const auto quiet = nap.began - clock_type::time_point{};
            if (quiet >= s.from && quiet < s.to) {
                EXPECT_LE(nap.length, s.longest_nap)
                    << "at " << std::chrono::duration<double>(quiet).count() << " s";
            }
        }
    }
    // Polling on (a window without a doorbell), it wakes at most about 55
    // times a second once the board has been quiet for 5 s.
    const auto late = std::count_if(clock.naps.begin(), clock.naps.end(), [](const auto& nap) {
        return nap.began - clock_type::time_point{} >= 5s;
    });
    EXPECT_LE(late, 5 * 60);
}

TEST(idle_backoff_test, traffic_brings_it_back_to_full_pace_at_once) {
    fake_clock clock;
    idle_backoff idle(clock);
    wait_for(idle, clock, 900ms);
    EXPECT_FALSE(idle.long_quiet()) << "within the first second of quiet";
    wait_for(idle, clock, 200ms);
    EXPECT_TRUE(idle.long_quiet()) << "a board with a doorbell would sleep on it now";
    idle.reset();
    EXPECT_FALSE(idle.long_quiet());
    const std::size_t naps = clock.naps.size();
    for (int i = 0; i < 1000; ++i)
        EXPECT_FALSE(idle.wait());
    EXPECT_EQ(clock.naps.size(), naps) << "a nap right after a byte";
}

} // namespace
