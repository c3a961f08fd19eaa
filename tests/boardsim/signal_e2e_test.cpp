// Signals: passed on to the command, or ending boardsim itself at every
// phase, its outputs blocked or not, with what was read still written.
#include "tests/boardsim/boardsim_run.h"
#include "tests/support/case_name.h"

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <sys/syscall.h>
#include <tuple>

using namespace boardtools;

namespace {

namespace fs = std::filesystem;

struct signal_test : ::testing::TestWithParam<int> {};

TEST_P(signal_test, sent_to_boardsim_is_passed_on_to_the_command) {
    temp_dir dir;
    output_pipe out;
    started_boardsim run(dir, {"--", "sh", "-c", "echo \"$BOARD_WINDOW\"; exec sleep 30"},
                         out.as_stdout());
    const std::string window = out.read_line();
    ASSERT_TRUE(fs::exists(window)) << window;
    kill(run.pid, GetParam());
    EXPECT_EQ(run.wait_for_exit(), 128 + GetParam());
    EXPECT_FALSE(fs::exists(window));
    EXPECT_FALSE(fs::exists(fs::path(window).parent_path()));
}

TEST_P(signal_test, ends_a_standalone_boardsim_with_the_picture_written) {
    temp_dir dir;
    const std::string window = dir.file("window");
    const std::string png = dir.file("board.png");
    started_boardsim run(dir, {"--window", window, "--png", png});
    pc_side pc(window);
    ASSERT_TRUE(pc.reached());
    pc.put(TWO_ROWS);
    pc.put("ST\n");
    EXPECT_EQ(pc.out_line().rfind("ST mode=text display=on rows=2 ", 0), 0u);
    kill(run.pid, GetParam());
    EXPECT_EQ(run.wait_for_exit(), 0);
    expect_two_rows(png);
}

// The command has put its bytes and ended, but the board stalls before the
// last of them: a stop signal ends the drain at once, and the picture of what
// was read is still written.
TEST_P(signal_test, ends_the_drain_after_the_command_with_the_picture_written) {
    temp_dir dir;
    const std::string png = dir.file("board.png");
    const std::string stall = std::to_string(TWO_ROWS.size()) + ":600000";
    started_boardsim run(dir, {"--trace", "--stall", stall, "--png", png, "--", RING_WRITER,
                               hex(TWO_ROWS + "ST\n")});
    ASSERT_TRUE(run.until_err_holds("boardsim: CA ends binary mode\n"));
    ASSERT_TRUE(eventually([&] { return first_child(run.pid) < 0; }));
    kill(run.pid, GetParam());
    EXPECT_EQ(run.wait_for_exit(), 0);
    expect_two_rows(png);
}

INSTANTIATE_TEST_SUITE_P(signals, signal_test, ::testing::Values(SIGTERM, SIGINT, SIGQUIT, SIGPIPE),
                         by_signal);

// A stop signal given up on a stalled board (after the PC program's stall
// notice) ends bmpload at once, and boardsim with it: the drain that follows
// does not wait out the stall.
TEST(boardsim_signal, given_on_a_stalled_board_ends_the_drain_too) {
    temp_dir dir;
    started_boardsim run(
        dir,
        {"--stall", "1000:600000", "--", stage_bin("bmpload"), SOURCE_DIR "/examples/sample.bmp"},
        [] {
            const int null = open("/dev/null", O_RDONLY);
            dup2(null, 0);
        });
    ASSERT_TRUE(run.until_err_holds("(Ctrl-C to give up)"));
    kill(run.pid, SIGTERM);
    EXPECT_EQ(run.wait_for_exit(), 128 + SIGTERM);
}

// True while process sits in an open: boardsim opening a record that is a named pipe.
bool opening(pid_t process) {
    const std::string call = std::to_string(SYS_openat) + " ";
    return read_file("/proc/" + std::to_string(process) + "/syscall").rfind(call, 0) == 0;
}

struct set_up_signal_test : ::testing::TestWithParam<int> {};

// A record that is a named pipe nobody reads holds the set-up in its open:
// a stop signal still ends boardsim, quietly, its private window removed.
TEST_P(set_up_signal_test, ends_boardsim_while_an_output_is_opened) {
    temp_dir dir;
    temp_dir runtime;
    const std::string record = dir.file("record");
    ASSERT_EQ(mkfifo(record.c_str(), 0600), 0);
    started_boardsim run(dir, {"--record", record, "--", "touch", dir.file("ran")},
                         [&] { setenv("XDG_RUNTIME_DIR", runtime.path.c_str(), 1); });
    ASSERT_TRUE(eventually([&] { return opening(run.pid); }));
    kill(run.pid, GetParam());
    EXPECT_EQ(run.wait_for_exit(), 128 + GetParam());
    EXPECT_EQ(run.err(), "");
    EXPECT_FALSE(fs::exists(dir.file("ran")));
    EXPECT_TRUE(fs::is_empty(runtime.path)) << "the private window is left behind";
}

INSTANTIATE_TEST_SUITE_P(signals, set_up_signal_test, ::testing::Values(SIGTERM, SIGINT),
                         by_signal);

// Where a picture goes that its reader does not take: a pipe as standard
// output, written at exit, or a named pipe, written at "DI 1".
enum class picture_pipe { standard_output, named };

struct blocked_picture_test : ::testing::TestWithParam<std::tuple<picture_pipe, int>> {};

// The command has ended and boardsim waits in the picture's write: a stop
// signal ends it, the failure told in one line, the status 1.
TEST_P(blocked_picture_test, ends_on_a_stop_signal) {
    const auto [where, signal] = GetParam();
    temp_dir dir;
    int ends[2] = {-1, -1};
    std::string png = "-";
    if (where == picture_pipe::named) {
        png = dir.file("fifo");
        ends[0] = held_named_pipe(png);
    } else {
        ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    }
    const held_reader reader(ends[0]);
    started_boardsim run(dir, {"--png", png, "--", RING_WRITER, hex(noisy_rows(16))}, [&] {
        if (ends[1] >= 0)
            dup2(ends[1], 1);
    });
    if (ends[1] >= 0)
        close(ends[1]);
    ASSERT_TRUE(
        eventually([&] { return waits_on_its_reader(run.pid) && first_child(run.pid) < 0; }));
    kill(run.pid, signal);
    EXPECT_EQ(run.wait_for_exit(), 1);
    EXPECT_EQ(run.err(), "boardsim: png " + png + INTERRUPTED);
}

INSTANTIATE_TEST_SUITE_P(
    pipes, blocked_picture_test,
    ::testing::Combine(::testing::Values(picture_pipe::standard_output, picture_pipe::named),
                       ::testing::Values(SIGTERM, SIGINT, SIGHUP)),
    [](const ::testing::TestParamInfo<std::tuple<picture_pipe, int>>& info) {
        const char* where =
            std::get<0>(info.param) == picture_pipe::named ? "named_pipe" : "standard_output";
        return std::string(where) + "_" + sigabbrev_np(std::get<1>(info.param));
    });

struct blocked_record_test : ::testing::TestWithParam<bool> {};

// More than the pipe holds: the board writes its record out, as it goes
// quiet or at the end, and waits in that write. A stop signal ends it,
// whether it ends the serving (boardsim alone) or goes on to the command.
TEST_P(blocked_record_test, into_a_named_pipe_ends_on_a_stop_signal) {
    const bool alone = GetParam();
    temp_dir dir;
    const std::string record = dir.file("fifo");
    const held_reader reader(held_named_pipe(record));
    const std::string window = dir.file("window");
    const std::string flood = hex("CX\n" + std::string(10000, 'r') + "CA\n");
    std::vector<std::string> args = {"--record", record};
    if (alone)
        args.insert(args.end(), {"--window", window});
    else
        args.insert(args.end(),
                    {"--", "sh", "-c", "\"$0\" \"$1\" && exec sleep 600", RING_WRITER, flood});
    started_boardsim run(dir, args,
                         [] { setsid(); }); // no terminal, so that its start line offers kill alone
    std::string said;
    std::optional<spawned> writer;
    if (alone) {
        said = "boardsim: serving window " + window + "; stop with kill " +
               std::to_string(run.pid) + "\n";
        ASSERT_TRUE(run.until_err_is(said));
        writer.emplace(std::vector<std::string>{RING_WRITER, flood},
                       [&] { setenv("BOARD_WINDOW", window.c_str(), 1); });
    }
    ASSERT_TRUE(eventually([&] { return waits_on_its_reader(run.pid); }));
    kill(run.pid, SIGTERM);
    EXPECT_EQ(run.wait_for_exit(), alone ? 1 : 128 + SIGTERM);
    EXPECT_EQ(run.err(), said + "boardsim: record " + record + INTERRUPTED);
}

INSTANTIATE_TEST_SUITE_P(serving, blocked_record_test, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "alone" : "for_a_command");
                         });

// Started under nohup, boardsim leaves SIGHUP ignored and serves on.
TEST(boardsim_signals, a_stop_signal_ignored_at_the_start_stays_ignored) {
    temp_dir dir;
    const std::string window = dir.file("window");
    started_boardsim run(dir, {"--window", window}, [] { signal(SIGHUP, SIG_IGN); });
    pc_side pc(window);
    ASSERT_TRUE(pc.reached());
    kill(run.pid, SIGHUP);
    pc.put("ST\n");
    EXPECT_EQ(pc.out_line().rfind("ST mode=text ", 0), 0u);
    kill(run.pid, SIGTERM);
    EXPECT_EQ(run.wait_for_exit(), 0);
}

} // namespace
