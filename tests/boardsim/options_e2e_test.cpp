// boardsim's command line: what it refuses and takes, its help and version,
// and the status of the command it runs.
#include "tests/boardsim/boardsim_run.h"
#include "tests/support/case_name.h"
#include "tools_version.h"

#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>

using namespace boardtools;

namespace {

namespace fs = std::filesystem;

// A command that boardsim runs after --, the status boardsim must then end with, and the whole of
// stderr: an empty err means that boardsim adds no line of its own.
struct status_case {
    std::vector<std::string> command;
    int status;
    std::string err;
};

struct command_status_test : ::testing::TestWithParam<status_case> {};

// The leading -- ends boardsim's own options, so that -c in a case goes to sh.
TEST_P(command_status_test, is_passed_on) {
    std::vector<std::string> args = {"--"};
    args.insert(args.end(), GetParam().command.begin(), GetParam().command.end());
    const run_result result = boardsim(args);
    EXPECT_EQ(result.status, GetParam().status);
    EXPECT_EQ(result.err, GetParam().err);
}

// A command that exits passes on its own status. One ended by a signal gives 128 plus the signal's
// number, as shells report it: $$ is the shell itself, killed by SIGKILL, 9, so 137 is expected.
// 127 is the shells' status for a command not found.
INSTANTIATE_TEST_SUITE_P(
    commands, command_status_test,
    ::testing::Values(status_case{{"true"}, 0, ""}, status_case{{"sh", "-c", "exit 3"}, 3, ""},
                      status_case{{"sh", "-c", "kill -KILL $$"}, 128 + SIGKILL, ""},
                      status_case{{"/nonexistent/tool"},
                                  127,
                                  "boardsim: cannot run /nonexistent/tool: No such file or "
                                  "directory\n"}));

const std::string USAGE_LINE =
    "usage: boardsim [OPTIONS] [-- COMMAND [ARGS...]]; boardsim --help tells more\n";

// complaint has neither the prefix nor the newline, which the test adds before it compares stderr
// whole.
struct bad_option {
    std::vector<std::string> args;
    std::string complaint; // the first line, after "boardsim: "
};

// GoogleTest calls this to show a failing case, in place of the struct's raw bytes. An empty
// argument shows as a doubled space.
void PrintTo(const bad_option& c, std::ostream* os) {
    for (const std::string& arg : c.args)
        *os << arg << ' ';
}

struct bad_options_test : ::testing::TestWithParam<bad_option> {};

// Status 2 is for a mistake in the command line; a well-formed one that fails, as on a record file
// that cannot be opened, ends with 1.
TEST_P(bad_options_test, give_one_line_and_the_usage_line_on_stderr_and_status_2) {
    const run_result result = boardsim(GetParam().args);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "boardsim: " + GetParam().complaint + "\n" + USAGE_LINE);
}

// One text for a value out of range or not plain digits: 0, 1000000001, 12x and +5 alike.
// 18446744073709551616 is 2 to the power 64, one more than an unsigned 64-bit integer holds.
const std::string RATE_WANTED = "--rate needs a number from 1 to 1000000000";
// N starts at 1 but MS at 0, and 86400000 ms is 24 hours. 9300000000000 ms fits a signed 64-bit
// integer, but as nanoseconds it would be 9.3e18, past the largest value of about 9.22e18, so the
// range has to be checked before any such conversion.
const std::string STALL_WANTED =
    "--stall needs N:MS, N from 1 to 1000000000 and MS from 0 to 86400000";

// The cases out of this range, 0 and 101, give --view as well, because --scale without it is
// refused with another complaint.
const std::string SCALE_WANTED = "--scale needs a number from 1 to 100";

// The values out of range are followed by a command, so that one taken by
// mistake ends the run at once with status 0 rather than serving on.
INSTANTIATE_TEST_SUITE_P(
    options, bad_options_test,
    ::testing::Values(bad_option{{"--bogus"}, "unrecognised option --bogus"},
                      bad_option{{"-x"}, "unrecognised option -x"},
                      bad_option{{"--st", "--", "true"}, "ambiguous option --st: --stall, --stats"},
                      bad_option{{"--v"}, "ambiguous option --v: --version, --view"},
                      bad_option{{"--trace=yes", "--", "true"}, "--trace takes no value"},
                      bad_option{{"--help=1"}, "--help takes no value"},
                      bad_option{{"--png", "--", "true"}, "--png needs a file name before --"},
                      bad_option{{"--record", "--trace", "--", "true"},
                                 "--record needs a file name, not --trace (a file whose name "
                                 "starts with - is given as ./--trace)"},
                      bad_option{{"--window=-w", "--", "true"},
                                 "--window needs a path, not -w (a file whose name starts with - "
                                 "is given as ./-w)"},
                      bad_option{{"stray"}, "unknown argument stray"},
                      bad_option{{"true"}, "unknown argument true"},
                      bad_option{{"--"}, "-- needs a COMMAND"},
                      bad_option{{"--window"}, "--window needs a path"},
                      bad_option{{"--memory="}, "--memory needs a path"},
                      bad_option{{"--window", "w", "--memory", "m", "--", "true"},
                                 "--window and --memory name two windows: give one"},
                      bad_option{{"--png", ""}, "--png needs a file name"},
                      bad_option{{"--record=", "--", "true"}, "--record needs a file name"},
                      bad_option{{"--rate", "0", "--", "true"}, RATE_WANTED},
                      bad_option{{"--rate", "12x", "--", "true"}, RATE_WANTED},
                      bad_option{{"--rate", "-1", "--", "true"}, RATE_WANTED},
                      bad_option{{"--rate", "+5", "--", "true"}, RATE_WANTED},
                      bad_option{{"--rate", "1000000001", "--", "true"}, RATE_WANTED},
                      bad_option{{"--rate=18446744073709551616", "--", "true"}, RATE_WANTED},
                      bad_option{{"--stall", "5"}, STALL_WANTED},
                      bad_option{{"--stall", "0:5"}, STALL_WANTED},
                      bad_option{{"--stall", "5:"}, STALL_WANTED},
                      bad_option{{"--stall", "1:9223372036854775807", "--", "true"}, STALL_WANTED},
                      bad_option{{"--stall", "1:9300000000000", "--", "true"}, STALL_WANTED},
                      bad_option{{"--stall", "1:86400001", "--", "true"}, STALL_WANTED},
                      bad_option{{"--stall", "1000000001:1", "--", "true"}, STALL_WANTED},
                      bad_option{{"--stall=1:-1", "--", "true"}, STALL_WANTED},
                      bad_option{{"--view", "--scale", "0", "--", "true"}, SCALE_WANTED},
                      bad_option{{"--view", "--scale=101", "--", "true"}, SCALE_WANTED},
                      bad_option{{"--scale", "2", "--", "true"}, "--scale needs --view"}));

struct good_options_test : ::testing::TestWithParam<std::vector<std::string>> {};

// The parameter holds the options alone. With true appended as the command, an accepted line ends
// at once with status 0.
TEST_P(good_options_test, are_taken_in_either_form_up_to_their_bounds) {
    std::vector<std::string> args = GetParam();
    args.insert(args.end(), {"--", "true"});
    const run_result result = boardsim(args);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
}

// The bounds themselves are tried: 1 and 1000000000 for the rate and for N, 0 and 86400000 for MS.
// Leading zeros are accepted too, but that case does not show which numbers 007:05 and 0100 are
// read as.
INSTANTIATE_TEST_SUITE_P(options, good_options_test,
                         ::testing::Values(std::vector<std::string>{"--rate", "1"},
                                           std::vector<std::string>{"--rate=1000000000"},
                                           std::vector<std::string>{"--stall", "1:0"},
                                           std::vector<std::string>{"--stall=1000000000:86400000"},
                                           std::vector<std::string>{"--stall", "007:05", "--rate",
                                                                    "0100"}),
                         by_options);

// p.png is not looked for: a run whose command sends the board nothing makes no picture, as the
// last test of output_place_e2e_test.cpp checks.
TEST(boardsim_options, take_paths_after_an_equals_sign) {
    temp_dir dir;
    const run_result result = boardsim({"--window=" + dir.file("w"), "--record=" + dir.file("r"),
                                        "--png=" + dir.file("p.png"), "--", "true"});
    EXPECT_EQ(result.status, 0) << result.err;
    // Looked for after boardsim has ended, so a window file named by --window must outlast the
    // run.
    EXPECT_TRUE(fs::exists(dir.file("w")));
    EXPECT_TRUE(fs::exists(dir.file("r")));
}

TEST(boardsim_help, and_the_version_go_to_stdout_before_anything_runs) {
    temp_dir dir;
    const std::string ran = dir.file("ran");
    const struct {
        std::vector<std::string> args;
        std::string out_start;
    } cases[] = {
        {{"--help"}, "usage: boardsim"},
        {{"-h", "--", "touch", ran}, "usage: boardsim"},
        {{"--trace", "--help"}, "usage: boardsim"},
        {{"--version", "--", "touch", ran},
         "boardsim " + std::string(TOOLS_RELEASE) + "\n" + TOOLS_NOTICE},
    };
    for (const auto& c : cases) {
        const run_result result = boardsim(c.args);
        EXPECT_EQ(result.status, 0) << c.args[0];
        // A search backwards from position 0 can match only at the very start, so this tests for a
        // prefix.
        EXPECT_EQ(result.out.rfind(c.out_start, 0), 0u) << result.out;
        EXPECT_EQ(result.err, "");
    }
    // One look after the loop serves both cases that name touch: the file would exist had either
    // command run.
    EXPECT_FALSE(fs::exists(ran));
}

} // namespace
