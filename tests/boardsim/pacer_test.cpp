#include "boardsim/pacer.h"

#include <gtest/gtest.h>
#include <vector>

using namespace boardtools;

namespace {

using namespace std::chrono_literals;

constexpr std::size_t FULL_RING = 255;

// What a paced board does with a ring kept full by a quick PC: each slice
// read at once, then nothing until the next. The runs of reads between two
// holds are the slices; the clock only ever adds bytes to them, so their
// least size and the bytes over the time hold on a busy machine too.
TEST(pacer_test, reads_a_whole_slice_at_once_then_sleeps_until_the_next_and_keeps_the_rate) {
    constexpr std::uint64_t RATE = 200000;
    constexpr std::size_t SLICE = RATE / 50; // 20 ms worth
    pacer pace(RATE, 0, 0ms);
    const auto start = pacer::clock::now();
    std::uint64_t bytes = 0;
    std::size_t in_slice = 0;
    std::vector<std::size_t> slices;
    int naps = 0;
    while (slices.size() < 10) {
        const std::size_t read = pace.admit(FULL_RING);
        bytes += read;
        in_slice += read;
        if (read != 0)
            continue;
        slices.push_back(in_slice);
        in_slice = 0;
        pace.nap(FULL_RING, 100ms);
        ++naps;
    }
    const double seconds = std::chrono::duration<double>(pacer::clock::now() - start).count();
    for (const std::size_t slice : slices)
        EXPECT_GE(slice, SLICE - 1);
    EXPECT_LE(naps, 2 * static_cast<int>(slices.size())) << "the board naps in small steps";
    EXPECT_LE(static_cast<double>(bytes), SLICE + RATE * seconds) << "faster than the rate";
}

// Below a ring's worth a second, a slice is a second's worth: a board that
// reads 100 bytes a second takes 100 of a full ring, and the rest later.
TEST(pacer_test, a_board_slower_than_a_ring_a_second_reads_a_seconds_worth_at_once) {
    pacer pace(100, 0, 0ms);
    EXPECT_EQ(pace.admit(FULL_RING), 100u);
    EXPECT_EQ(pace.admit(FULL_RING), 0u);
    const auto now = pacer::clock::now();
    EXPECT_GT(pace.admits_at(now, 1), now + 900ms);
}

} // namespace
