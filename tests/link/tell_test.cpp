// The failure that calls give back, and the line that a PC program makes of it.
#include "ground/result.h"
#include "link/tell.h"
#include "platform/linux/window_map.h"
#include "platform/reason.h"
#include "tests/support/captured_output.h"

#include <cerrno>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace {

using namespace boardtools;

// What tell wrote on the error stream.
template <typename Tell> std::string told(Tell tell) {
    captured_output err(STDERR_FILENO);
    tell();
    return err.taken();
}

struct line_case {
    const char* what;
    const char* program;
    const char* subject;
    const char* name;
    failure failed;
    const char* line;
};

void PrintTo(const line_case& c, std::ostream* os) {
    *os << c.what;
}

struct failure_line : ::testing::TestWithParam<line_case> {};

// Each part left out takes its separator with it.
TEST_P(failure_line, names_what_the_program_knows_and_the_reason_for_the_code) {
    const line_case& c = GetParam();
    EXPECT_EQ(told([&] { tell_failure(c.program, c.subject, c.name, c.failed); }), c.line);
}

INSTANTIATE_TEST_SUITE_P(
    forms, failure_line,
    ::testing::Values(
        line_case{"window", "bmpload", "window", "/run/w", failure{"window", cause::no_window},
                  "bmpload: window /run/w: no such window (boardsim serves one)\n"},
        line_case{"call", "boardcmd", "sigaction", nullptr, failure{"sigaction", EINVAL},
                  "boardcmd: sigaction: Invalid argument\n"},
        line_case{"stream", "boardcmd", "cannot read", "standard input", failure{"read", EISDIR},
                  "boardcmd: cannot read standard input: Is a directory\n"},
        line_case{"file", nullptr, "pic.bmp", nullptr, failure{"open", ENOENT},
                  "pic.bmp: No such file or directory\n"},
        line_case{"unnamed", "bmpload", nullptr, nullptr, failure{"window", cause::no_board_memory},
                  "bmpload: no board memory answers there\n"}),
    [](const auto& info) { return std::string(info.param.what); });

// The failure holds no text of the call's: the path it was given, gone by
// the time the failure is told, is not read again (under ASan a failure
// that kept it would read freed memory).
TEST(failure, says_the_same_once_the_path_that_the_call_was_given_is_gone) {
    const result<mapped_window> reached =
        map_window(std::string("/nonexistent-folder/") + std::string(64, 'w'), window_side::pc);
    const std::string reused(128, 'x');
    ASSERT_FALSE(reached);
    EXPECT_EQ(reached.error().why(), cause::no_window);
    EXPECT_STREQ(reached.error().what(), "window");
    EXPECT_STREQ(reason_text(reached.error()), "no such window (boardsim serves one)");
}

// Each step gives its value to the next; the first that fails ends the
// chain with its own failure, and no later step runs.
result<int> step(int value, int& run, bool fails) {
    ++run;
    if (fails)
        return failure{"step", ENOSPC};
    return value + 1;
}

result<int> three_steps(int& run, int failing) {
    const int first = TRY(step(0, run, failing == 1));
    const int second = TRY(step(first, run, failing == 2));
    return TRY(step(second, run, failing == 3));
}

TEST(try_a_result, gives_its_value_or_returns_its_failure_at_once) {
    int run = 0;
    const result<int> whole = three_steps(run, 0);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole.value(), 3);
    EXPECT_EQ(run, 3);

    run = 0;
    const result<int> cut = three_steps(run, 2);
    ASSERT_FALSE(cut);
    EXPECT_EQ(run, 2) << "a step after the failed one ran";
    EXPECT_STREQ(cut.error().what(), "step");
    EXPECT_EQ(cut.error().why(), cause::system);
    EXPECT_EQ(cut.error().code(), ENOSPC);
}

} // namespace
