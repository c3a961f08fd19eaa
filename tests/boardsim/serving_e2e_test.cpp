// The board's service on the window: answers in the reply rings, every byte
// delivered under pacing, packets outside the frame, the doorbell.
#include "ground/window_layout.h"
#include "tests/boardsim/boardsim_run.h"
#include "tests/support/case_name.h"

#include <gtest/gtest.h>

using namespace boardtools;

namespace {

using namespace std::string_literals;

// CX leaves text mode, after which an 'r' put in comes back as an 'r'. Nothing empties the reply
// rings during the run, so 300 of them are more than fit.
TEST(boardsim_answers, wait_in_the_reply_rings_as_far_as_they_fit) {
    temp_dir dir;
    const std::string window = dir.file("window");
    const run_result result =
        serve_bytes({"--window", window}, "ST\nBOGUS\nCX\n" + std::string(300, 'r'));
    ASSERT_EQ(result.status, 0) << result.err;
    // The bytes=3 counts the "ST\n" that asked.
    const std::string status = "ST mode=text display=on rows=0 bytes=3 dropped=0 outside=0\n";
    // A ring holds at most RING_SIZE - 1 bytes, so the 'r' answers fill just what the status line
    // leaves free.
    EXPECT_EQ(unread(window, OUT_RING, OUT_HEAD, OUT_TAIL),
              status + std::string(RING_SIZE - 1 - status.size(), 'r'));
    EXPECT_EQ(unread(window, ERR_RING, ERR_HEAD, ERR_TAIL), "ERR unknown command: BOGUS\n");
}

// After a second of quiet a standalone board sleeps on its window's
// doorbell, and the PC's next put wakes it.
TEST(boardsim_doorbell, a_quiet_board_sleeps_on_it_and_a_put_wakes_it) {
    temp_dir dir;
    const std::string window = dir.file("window");
    started_boardsim run(dir, {"--window", window});
    pc_side pc(window);
    ASSERT_TRUE(pc.reached());
    ASSERT_TRUE(pc.mapped().bell.present());
    // Another process changes this word. Read through a volatile pointer, it is loaded afresh at
    // each poll rather than once.
    const auto* word = reinterpret_cast<const volatile std::uint32_t*>(
        const_cast<const std::uint8_t*>(pc.mapped().base) + DOORBELL_OFFSET);
    // The put has to come after the word reads 1; earlier, it could reach a board still awake and
    // prove nothing about waking.
    EXPECT_TRUE(eventually([&] { return *word == 1; })) << "the board never went to sleep";
    pc.put("ST\n");
    EXPECT_EQ(pc.out_line().rfind("ST mode=text ", 0), 0u);
    kill(run.pid, SIGTERM);
    EXPECT_EQ(run.wait_for_exit(), 0);
}

struct pacing_test : ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(pacing_test, still_delivers_every_byte_exactly) {
    temp_dir dir;
    std::vector<std::string> options = GetParam();
    options.insert(options.end(), {"--record", dir.file("r.bin")});
    const std::string bytes = all_byte_values(8);
    const run_result result = serve_bytes(options, bytes);
    ASSERT_EQ(result.status, 0) << result.err;
    // Compared whole, so a byte lost, doubled or out of order fails it.
    EXPECT_EQ(read_file(dir.file("r.bin")), bytes);
}

// A rate alone, a stall alone, then both together.
INSTANTIATE_TEST_SUITE_P(paces, pacing_test,
                         ::testing::Values(std::vector<std::string>{"--rate", "40000"},
                                           std::vector<std::string>{"--stall", "300:20"},
                                           std::vector<std::string>{"--rate", "100000", "--stall",
                                                                    "100:5"}),
                         by_options);

// The packets go in while the board is in binary mode. The count is text because it is matched
// against the end of the status and stats lines.
struct outside_case {
    const char* what;
    std::string packets;
    std::string warning;
    const char* count;
};

// GoogleTest finds this by the argument's namespace and prints the words instead of the struct's
// raw bytes.
void PrintTo(const outside_case& c, std::ostream* os) {
    *os << c.what;
}

struct outside_test : ::testing::TestWithParam<outside_case> {};

TEST_P(outside_test, are_counted_in_the_status_and_the_stats_and_warned_of) {
    temp_dir dir;
    const std::string window = dir.file("window");
    // A run of two pixels of value 7 in columns 0 and 1: it lies within the frame and must not add
    // to the count.
    const std::string inside = row_packet(0, 0, 1, "\x01\x07");
    const run_result result = serve_bytes({"--window", window, "--stats"},
                                          "CX\n" + inside + GetParam().packets + "CA\nST\n");
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string status = unread(window, OUT_RING, OUT_HEAD, OUT_TAIL);
    // Without this stop, substr would throw on a position that was not found.
    ASSERT_NE(status.find(" dropped="), std::string::npos) << hex(status);
    EXPECT_EQ(status.substr(status.find(" dropped=")),
              " dropped=0 outside=" + std::string(GetParam().count) + "\n");
    // With no newline in the output, npos + 1 wraps to 0 and stats is empty, so the checks below
    // fail instead of throwing.
    const std::string stats = result.err.substr(0, result.err.find('\n') + 1);
    const std::string count_at_end = " outside=" + std::string(GetParam().count) + "\n";
    EXPECT_EQ(stats.rfind("boardsim: stats: bytes=", 0), 0u) << result.err;
    // The size is compared first, since the subtraction would wrap on a shorter line.
    EXPECT_TRUE(stats.size() > count_at_end.size() &&
                stats.substr(stats.size() - count_at_end.size()) == count_at_end)
        << result.err;
    EXPECT_EQ(result.err.substr(stats.size()), GetParam().warning);
}

// Rows and columns run from 0 to 4095. The packet over columns 4095 to 4096 has one pixel inside,
// yet counts as outside. The s suffix keeps the leading zero byte, which would end a plain C
// string.
INSTANTIATE_TEST_SUITE_P(
    packets, outside_test,
    ::testing::Values(
        outside_case{"one above the top", row_packet(4096, 0, 0, "\x00\x07"s),
                     "boardsim: 1 row packet fell outside the 4096x4096 frame\n", "1"},
        outside_case{"one past the right edge, one above the top",
                     row_packet(5, 4095, 4096, "\x01\x07") + row_packet(4096, 0, 0, "\x00\x07"s),
                     "boardsim: 2 row packets fell outside the 4096x4096 frame\n", "2"}),
    by_what{});

} // namespace
