#include "boardsim/traffic_report.h"

#include "tests/support/captured_output.h"

#include <gtest/gtest.h>

using namespace boardtools;

namespace {

using namespace std::chrono_literals;
using clock_type = traffic_stats::clock;

// The time the statistics read: set by each test step.
clock_type::time_point fake_now;
clock_type::time_point read_fake_clock() {
    return fake_now;
}

// Reading, then empty, at each pair of instants after start.
struct spell {
    clock_type::duration read_at, empty_at;
};

std::string stats_line(traffic_stats& stats, const pacer& pace, clock_type::time_point start,
                       std::initializer_list<spell> spells) {
    for (const spell& s : spells) {
        fake_now = start + s.read_at;
        stats.reading();
        stats.reading();
        fake_now = start + s.empty_at;
        stats.found_empty(pace);
        stats.found_empty(pace);
    }
    fake_now += 1s; // idle after the last byte: not starved
    board model;
    captured_output err(STDERR_FILENO);
    stats.print(model);
    return err.taken();
}

TEST(traffic_stats_test, counts_the_empty_spells_between_the_first_and_the_last_byte) {
    traffic_stats stats(read_fake_clock);
    const pacer unpaced(0, 0, 0ms);
    EXPECT_EQ(
        stats_line(stats, unpaced, clock_type::now(), {{0ms, 10ms}, {50ms, 60ms}, {70ms, 100ms}}),
        "boardsim: stats: bytes=0 seconds=0.100000 starved=0.050000 outside=0\n");
}

TEST(traffic_stats_test, an_empty_ring_while_the_pacing_holds_the_board_back_is_not_starved) {
    // One byte a second: after the first byte the next may be read a second later.
    pacer paced(1, 0, 0ms);
    const clock_type::time_point start = clock_type::now();
    ASSERT_EQ(paced.admit(1), 1u);
    traffic_stats stats(read_fake_clock);
    const std::string line =
        stats_line(stats, paced, start, {{0ms, 10ms}, {600ms, 700ms}, {1500ms, 1600ms}});
    double starved = -1;
    ASSERT_EQ(std::sscanf(line.c_str(), "boardsim: stats: bytes=0 seconds=1.600000 starved=%lf",
                          &starved),
              1)
        << line;
    // The second spell began before the byte was due; the third ran 0.5 s past it.
    EXPECT_NEAR(starved, 0.5, 0.01) << line;
}

} // namespace
