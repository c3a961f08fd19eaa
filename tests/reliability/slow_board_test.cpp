// Pictures loaded through a slow or stalling board: the board must receive
// exactly what a fast board receives, and bmpload must tell of each stall of
// 2 s or more once, on the error stream and never on standard output.
#include "ground/window_layout.h"
#include "tests/support/board_run.h"
#include "tests/support/case_name.h"
#include "tests/support/process.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <random>

using namespace boardtools;

namespace {

const std::string STALL_NOTICE =
    "bmpload: the board is not reading commands; still waiting (Ctrl-C to give up)\n";

// Half a second more than the wait after which bmpload tells of it.
constexpr int LONG_STALL_MS = 2500;

struct load {
    run_result result;
    std::string record;
};

// bmpload sends picture to boardsim, which reads with the given pacing. The
// empty standard input ends the final wait at once.
load load_through(const temp_dir& dir, const std::string& picture,
                  const std::vector<std::string>& pacing) {
    const std::string record = dir.file("record.bin");
    std::remove(record.c_str());
    std::vector<std::string> argv = {stage_bin("boardsim"), "--record", record};
    argv.insert(argv.end(), pacing.begin(), pacing.end());
    argv.insert(argv.end(), {"--", stage_bin("bmpload"), picture});
    load done;
    done.result = run_program(argv, "");
    done.record = read_file(record);
    return done;
}

// The demo picture, the smallest one, and the widest rows, each a packet
// longer than the command ring, of values that never repeat three times.
std::vector<std::string> pictures(const temp_dir& dir) {
    std::mt19937 random(5);
    const bmp_fixture widest =
        bmp_picture(1024, 6, bmp_palette([](int k) {
                        return rgb{0, static_cast<std::uint8_t>(k), 0};
                    }),
                    [&](int x, int) { return x % 2 == 0 ? random() % 128 : 128 + random() % 128; });
    write_file(dir.file("widest.bmp"), bmp_bytes(widest));
    write_file(dir.file("small.bmp"), bmp_bytes(small_picture()));
    return {std::string(SOURCE_DIR) + "/examples/sample.bmp", dir.file("widest.bmp"),
            dir.file("small.bmp")};
}

struct slow_board_test : ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(slow_board_test, receives_every_picture_as_a_fast_board_does) {
    temp_dir dir;
    for (const std::string& picture : pictures(dir)) {
        const load fast = load_through(dir, picture, {});
        ASSERT_EQ(fast.result.status, 0) << fast.result.err;
        const load slow = load_through(dir, picture, GetParam());
        EXPECT_EQ(slow.result.status, 0) << picture;
        EXPECT_TRUE(slow.record == fast.record)
            << picture << ": " << slow.record.size() << " bytes recorded of " << fast.record.size();
        EXPECT_EQ(slow.result.out, fast.result.out) << picture;
        EXPECT_EQ(slow.result.err, "") << picture;
    }
}

INSTANTIATE_TEST_SUITE_P(paces, slow_board_test,
                         ::testing::Values(std::vector<std::string>{"--rate", "25000"},
                                           std::vector<std::string>{"--stall", "1500:150"},
                                           std::vector<std::string>{"--rate", "60000", "--stall",
                                                                    "1000:50"}),
                         by_options);

struct long_stall_test : ::testing::TestWithParam<int> {};

// The stalls fall among the rows with more than a ring's worth still to
// send, so bmpload waits through each one of them.
TEST_P(long_stall_test, is_told_once_per_stall_on_the_error_stream) {
    const int stalls = GetParam();
    temp_dir dir;
    const std::string picture = std::string(SOURCE_DIR) + "/examples/sample.bmp";
    const load fast = load_through(dir, picture, {});
    ASSERT_EQ(fast.result.status, 0) << fast.result.err;
    const std::size_t every = 2 * fast.record.size() / (2 * stalls + 1);
    ASSERT_GT(fast.record.size() - stalls * every, 2 * RING_SIZE);
    const load slow = load_through(
        dir, picture, {"--stall", std::to_string(every) + ":" + std::to_string(LONG_STALL_MS)});
    EXPECT_EQ(slow.result.status, 0);
    EXPECT_TRUE(slow.record == fast.record);
    std::string notices;
    for (int i = 0; i < stalls; ++i)
        notices += STALL_NOTICE;
    EXPECT_EQ(slow.result.err, notices);
    EXPECT_EQ(slow.result.out, fast.result.out);
}

INSTANTIATE_TEST_SUITE_P(stalls, long_stall_test, ::testing::Values(1, 2));

} // namespace
