#include "platform/ring_wait.h"

#include <gtest/gtest.h>
#include <vector>

using namespace boardtools;

namespace {

using boardtools::ring_wait;

constexpr std::uint32_t STALL_NOTICE_US = 2000000;
// Nothing waits longer than this after a stalled board starts reading again.
constexpr std::uint32_t LONGEST_NAP_US = 2000;
// A board reading 500 kB/s drains the 255 bytes of a full ring in 510 us; the
// system may add about 100 us of timer slack to a nap.
constexpr std::uint32_t FIRST_NAP_LIMIT_US = 410;
constexpr int FULL_RING = 255;

// Time passes by one microsecond at each read of the clock and by the whole
// nap at each nap. It starts just before the 32-bit count wraps, which the
// wait must not mind.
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
        now += us;
    }
};

// Pauses until the clock has run on for us microseconds past its start; the
// number of pauses made. The count bounds the loop should the clock stop.
int pause_for(ring_wait& wait, fake_clock& clock, std::uint32_t us) {
    const std::uint32_t start = clock.now;
    int pauses = 0;
    while (clock.now - start < us && pauses < 100000000) {
        EXPECT_TRUE(wait.pause());
        ++pauses;
    }
    return pauses;
}

TEST(ring_wait_test, spins_a_few_microseconds_and_reads_the_clock_only_every_few_polls) {
    fake_clock clock;
    const std::uint32_t start = clock.now;
    ring_wait wait(clock);
    int polls = 0;
    while (clock.naps.empty() && polls < 1000000) {
        EXPECT_TRUE(wait.pause());
        ++polls;
    }
    ASSERT_EQ(clock.naps.size(), 1u);
    const std::uint32_t spun = clock.naps[0].at - start;
    EXPECT_GE(spun, 2u) << "a board that reads fast must be caught without a nap";
    EXPECT_LE(spun, 10u);
    EXPECT_GT(polls, 4 * static_cast<int>(clock.reads)) << "the clock is read on most polls";
}

TEST(ring_wait_test, naps_never_let_a_board_that_the_spin_misses_drain_the_ring) {
    fake_clock clock;
    const std::uint32_t start = clock.now;
    ring_wait wait(clock);
    pause_for(wait, clock, STALL_NOTICE_US);
    ASSERT_FALSE(clock.naps.empty());
    EXPECT_LE(clock.naps[0].us, FIRST_NAP_LIMIT_US);
    for (const fake_clock::nap& nap : clock.naps) {
        // A board that has freed nothing for `waited` reads slower than one
        // byte in that time, and takes 255 times as long to drain the ring.
        const std::uint32_t waited = nap.at - start;
        EXPECT_LT(nap.us, FULL_RING * waited) << "nap at " << waited << " us";
        EXPECT_LE(nap.us, LONGEST_NAP_US);
    }
    // A stalled board costs the PC a wake-up every couple of milliseconds, not a core.
    EXPECT_LE(clock.naps.size(), 2 * STALL_NOTICE_US / LONGEST_NAP_US);
    const std::size_t naps = clock.naps.size();
    EXPECT_LE(pause_for(wait, clock, 100 * LONGEST_NAP_US), 101);
    EXPECT_GE(clock.naps.size() - naps, 100u) << "past the spin every pause naps";
}

TEST(ring_wait_test, the_stall_notice_is_due_once_at_the_first_pause_after_two_seconds) {
    fake_clock clock;
    const std::uint32_t start = clock.now;
    ring_wait wait(clock);
    EXPECT_FALSE(wait.notice_due());
    while (clock.now - start < STALL_NOTICE_US - LONGEST_NAP_US) {
        EXPECT_TRUE(wait.pause());
        ASSERT_FALSE(wait.notice_due()) << "at " << clock.now - start << " us";
    }
    bool told = false;
    while (!told && clock.now - start < STALL_NOTICE_US + LONGEST_NAP_US) {
        EXPECT_TRUE(wait.pause());
        told = wait.notice_due();
    }
    EXPECT_TRUE(told);
    EXPECT_GE(clock.now - start, STALL_NOTICE_US);
    pause_for(wait, clock, STALL_NOTICE_US);
    EXPECT_FALSE(wait.notice_due()) << "the notice is given once per wait";
}

} // namespace
