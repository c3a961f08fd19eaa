#include "boardsim/traffic_report.h"
#include "ground/window_layout.h"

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

// What the board's polls find, at instants after start: bytes, or an empty ring.
struct poll {
    clock_type::duration at;
    bool read;
};

std::string stats_line(traffic_stats& stats, const pacer& pace, clock_type::time_point start,
                       std::initializer_list<poll> polls) {
    for (const poll& p : polls) {
        fake_now = start + p.at;
        for (int twice = 0; twice < 2; ++twice) {
            if (p.read)
                stats.reading();
            else
                stats.found_empty(pace);
        }
    }
    fake_now += 1s; // idle after the last byte: not starved
    board model;
    captured_output err(STDERR_FILENO);
    stats.print(model);
    return err.taken();
}

constexpr bool READ = true;
constexpr bool EMPTY = false;

TEST(traffic_stats_test, counts_the_empty_spells_between_the_first_and_the_last_byte) {
    traffic_stats stats(read_fake_clock);
    const pacer unpaced(0, 0, 0ms);
    EXPECT_EQ(stats_line(stats, unpaced, clock_type::now(),
                         {{0ms, READ},
                          {10ms, EMPTY},
                          {50ms, READ},
                          {60ms, EMPTY},
                          {70ms, READ},
                          {100ms, EMPTY}}),
              "boardsim: stats: bytes=0 seconds=0.100000 starved=0.050000 outside=0\n");
}

TEST(traffic_stats_test, an_empty_ring_while_the_pacing_holds_the_board_back_is_not_starved) {
    // A ring's worth a second: after the first ring the next may be read a
    // second later, which the board would take at once.
    pacer paced(RING_SIZE - 1, 0, 0ms);
    const clock_type::time_point start = clock_type::now();
    ASSERT_EQ(paced.admit(RING_SIZE - 1), RING_SIZE - 1u);
    traffic_stats stats(read_fake_clock);
    // The board sleeps until the ring is due: at 600 ms it finds bytes, put
    // before it could read them; at 1200 ms the ring stands empty, past its
    // time, until 1500 ms.
    const std::string line = stats_line(stats, paced, start,
                                        {{0ms, READ},
                                         {10ms, EMPTY},
                                         {600ms, READ},
                                         {700ms, EMPTY},
                                         {1200ms, EMPTY},
                                         {1500ms, READ},
                                         {1600ms, EMPTY}});
    double starved = -1;
    ASSERT_EQ(std::sscanf(line.c_str(), "boardsim: stats: bytes=0 seconds=1.600000 starved=%lf",
                          &starved),
              1)
        << line;
    EXPECT_NEAR(starved, 0.3, 0.01) << line;
}

} // namespace
