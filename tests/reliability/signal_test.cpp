// Signals at every phase of a load. bmpload on a terminal, ended by a signal
// during the palette, the rows or the final wait, must leave the terminal
// exactly as it found it and must have sent nothing past the command or
// packet it was putting at that moment; here
// the test plays the board on a window file and reads the command ring only
// as far as the phase needs, so bmpload is held where the signal finds it.
// boardsim, sent a signal while its command waits, must pass it on, write
// its picture and remove its private window.
#include "tests/reliability/row_picture.h"
#include "tests/reliability/test_board.h"
#include "tests/support/board_run.h"
#include "tests/support/png_reader.h"
#include "tests/support/process.h"
#include "tests/support/spawned.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <png.h>
#include <pty.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

using namespace boardtools;

namespace {

namespace fs = std::filesystem;

enum class phase { palette, rows, final_wait };

struct signal_way {
    const char* name;
    int signal;
    char typed; // the key that raises it on the terminal, or 0 to send it
};

const signal_way WAYS[] = {
    {"ctrl_c_typed", SIGINT, '\x03'},
    {"sigint_sent", SIGINT, 0},
    {"sigterm_sent", SIGTERM, 0},
    {"sighup_sent", SIGHUP, 0},
    {"ctrl_backslash_typed", SIGQUIT, '\x1c'},
    {"sigpipe_sent", SIGPIPE, 0}, // what writing the echo into a closed pipe raises
};

const char* const PHASES[] = {"in_the_palette", "in_the_rows", "in_the_final_wait"};

void PrintTo(const signal_way& way, std::ostream* os) {
    *os << way.name;
}

void PrintTo(phase when, std::ostream* os) {
    *os << PHASES[static_cast<int>(when)];
}

// Modes no program would set by itself, so a restore to some default shows.
termios unusual(termios mode) {
    mode.c_iflag &= ~static_cast<tcflag_t>(IXON);
    mode.c_cc[VERASE] = '\x08';
    mode.c_cc[VMIN] = 3;
    mode.c_cc[VTIME] = 2;
    return mode;
}

void expect_same_mode(const termios& now, const termios& found) {
    EXPECT_EQ(now.c_iflag, found.c_iflag);
    EXPECT_EQ(now.c_oflag, found.c_oflag);
    EXPECT_EQ(now.c_cflag, found.c_cflag);
    EXPECT_EQ(now.c_lflag, found.c_lflag);
    EXPECT_EQ(std::memcmp(now.c_cc, found.c_cc, sizeof now.c_cc), 0);
    EXPECT_EQ(cfgetispeed(&now), cfgetispeed(&found));
    EXPECT_EQ(cfgetospeed(&now), cfgetospeed(&found));
}

struct terminal_signal_test : ::testing::TestWithParam<std::tuple<signal_way, phase>> {};

TEST_P(terminal_signal_test, leaves_the_terminal_as_found_and_sends_nothing_more) {
    const auto [way, when] = GetParam();
    test_board board;
    write_file(board.dir.file("picture.bmp"), bmp_bytes(row_picture()));
    const terminal term;
    termios found{};
    tcgetattr(term.slave, &found);
    found = unusual(found);
    tcsetattr(term.slave, TCSANOW, &found);
    tcgetattr(term.slave, &found);
    {
        spawned bmpload({stage_bin("bmpload"), board.dir.file("picture.bmp")}, [&] {
            close(term.master);
            login_tty(term.slave);
            setenv("BOARD_WINDOW", board.path.c_str(), 1);
        });
        const std::string sent_before_rows = before_rows();
        switch (when) {
        case phase::palette:
            ASSERT_TRUE(board.receive_until(sent_before_rows.size() / 3));
            ASSERT_TRUE(eventually([&] { return board.ring_full(); }));
            break;
        case phase::rows:
            ASSERT_TRUE(board.receive_until(sent_before_rows.size() + rows().size() / 3));
            ASSERT_TRUE(eventually([&] { return board.ring_full(); }));
            break;
        case phase::final_wait:
            ASSERT_TRUE(board.receive_until(sent_before_rows.size() + rows().size()));
            ASSERT_TRUE(eventually([&] { return reading_keys(bmpload.pid); }));
            break;
        }
        termios keys{};
        tcgetattr(term.slave, &keys);
        ASSERT_EQ(keys.c_lflag & (ICANON | ECHO), 0u) << "bmpload was not in key mode";
        const std::size_t put_before = board.received.size() + board.unread().size();
        if (way.typed != 0)
            ASSERT_EQ(write(term.master, &way.typed, 1), 1);
        else
            kill(bmpload.pid, way.signal);
        if (when != phase::final_wait && way.signal != SIGPIPE) {
            // A stop signal waits for the command or packet being put: the
            // board reads on until it is in.
            ASSERT_TRUE(eventually([&] { return signals_handled(bmpload.pid); }));
            int status = -1;
            ASSERT_TRUE(eventually([&] {
                board.receive(SIZE_MAX);
                return (status = bmpload.exit_status_now()) != -1;
            }));
            EXPECT_EQ(status, 128 + way.signal);
            const std::string sent = board.received + board.unread();
            EXPECT_GT(sent.size(), put_before);
            EXPECT_TRUE(ends_between_commands(sent)) << sent.size() << " bytes sent";
        } else {
            EXPECT_EQ(bmpload.wait_for_exit(), 128 + way.signal);
        }
    }
    termios now{};
    tcgetattr(term.slave, &now);
    expect_same_mode(now, found);
    // The ring holds what bmpload put before it ended, and nothing of the closing commands.
    const std::string sent = board.received + board.unread();
    const std::string traffic = before_rows() + rows();
    EXPECT_TRUE(sent == traffic.substr(0, sent.size()));
    if (when == phase::final_wait) {
        EXPECT_EQ(sent.size(), traffic.size());
    }
}

std::string test_name(const ::testing::TestParamInfo<std::tuple<signal_way, phase>>& info) {
    return std::string(std::get<0>(info.param).name) + "_" +
           PHASES[static_cast<int>(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(signals, terminal_signal_test,
                         ::testing::Combine(::testing::ValuesIn(WAYS),
                                            ::testing::Values(phase::palette, phase::rows,
                                                              phase::final_wait)),
                         test_name);

// The picture as the board shows it: each component cut to 4 bits, row 0 at the bottom.
void expect_whole_picture(const std::string& png) {
    const rgb_picture shown = read_png(png);
    ASSERT_EQ(shown.width, ROW_WIDTH);
    ASSERT_EQ(shown.height, ROW_COUNT);
    const std::string palette = row_picture().palette;
    int wrong = 0;
    for (int y = 0; y < ROW_COUNT; ++y)
        for (int x = 0; x < ROW_WIDTH; ++x)
            for (int c = 0; c < 3; ++c) {
                const auto stored = static_cast<std::uint8_t>(palette[row_pixel(x, y) * 4 + 2 - c]);
                const std::size_t at =
                    (static_cast<std::size_t>(ROW_COUNT - 1 - y) * ROW_WIDTH + x) * 3;
                wrong += shown.rgb[at + c] != (stored >> 4) * 17 ? 1 : 0;
            }
    EXPECT_EQ(wrong, 0);
}

struct boardsim_signal_test : ::testing::TestWithParam<int> {};

// Standard input is a pipe that never delivers a key, so bmpload stays in its final wait.
TEST_P(boardsim_signal_test, while_bmpload_waits_is_passed_on_and_leaves_the_picture_only) {
    temp_dir dir;
    temp_dir runtime;
    write_file(dir.file("picture.bmp"), bmp_bytes(row_picture()));
    int keys[2];
    ASSERT_EQ(pipe2(keys, O_CLOEXEC), 0);
    {
        spawned boardsim(
            {stage_bin("boardsim"), "--record", dir.file("record.bin"), "--png",
             dir.file("board.png"), "--", stage_bin("bmpload"), dir.file("picture.bmp")},
            [&] {
                dup2(keys[0], 0);
                const int out = open(dir.file("out").c_str(), O_WRONLY | O_CREAT, 0600);
                const int err = open(dir.file("err").c_str(), O_WRONLY | O_CREAT, 0600);
                dup2(out, 1);
                dup2(err, 2);
                setenv("XDG_RUNTIME_DIR", runtime.path.c_str(), 1);
            });
        ASSERT_TRUE(eventually([&] {
            const pid_t bmpload = first_child(boardsim.pid);
            return bmpload > 0 && reading_keys(bmpload);
        }));
        kill(boardsim.pid, GetParam());
        EXPECT_EQ(boardsim.wait_for_exit(), 128 + GetParam());
    }
    close(keys[0]);
    close(keys[1]);
    EXPECT_TRUE(read_file(dir.file("record.bin")) == before_rows() + rows());
    expect_whole_picture(dir.file("board.png"));
    EXPECT_TRUE(fs::is_empty(runtime.path)) << "the private window is left behind";
    EXPECT_EQ(read_file(dir.file("out")), "");
    EXPECT_EQ(read_file(dir.file("err")), "");
}

INSTANTIATE_TEST_SUITE_P(signals, boardsim_signal_test, ::testing::Values(SIGINT, SIGTERM),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGINT ? "sigint" : "sigterm");
                         });

// True once process has ended: gone, or a zombie that nobody has reaped yet.
bool has_ended(pid_t process) {
    const std::string stat = read_file("/proc/" + std::to_string(process) + "/stat");
    const std::size_t name_end = stat.rfind(')');
    return stat.empty() || (name_end != std::string::npos && stat.substr(name_end + 2, 1) == "Z");
}

// boardsim reads one byte and stalls, so bmpload waits for room in the ring
// when boardsim is killed outright; bmpload must end with it.
TEST(boardsim_killed, takes_its_command_with_it) {
    temp_dir dir;
    temp_dir runtime;
    write_file(dir.file("picture.bmp"), bmp_bytes(row_picture()));
    spawned boardsim({stage_bin("boardsim"), "--stall", "1:600000", "--", stage_bin("bmpload"),
                      dir.file("picture.bmp")},
                     [&] {
                         const int none = open("/dev/null", O_RDWR);
                         dup2(none, 0);
                         dup2(none, 1);
                         dup2(none, 2);
                         setenv("XDG_RUNTIME_DIR", runtime.path.c_str(), 1);
                     });
    pid_t bmpload = -1;
    ASSERT_TRUE(eventually([&] {
        bmpload = first_child(boardsim.pid);
        std::error_code unknown;
        return bmpload > 0 &&
               fs::read_symlink("/proc/" + std::to_string(bmpload) + "/exe", unknown).filename() ==
                   "bmpload";
    }));
    kill(boardsim.pid, SIGKILL);
    EXPECT_EQ(boardsim.wait_for_exit(), 128 + SIGKILL);
    EXPECT_TRUE(eventually([&] { return has_ended(bmpload); }));
    if (!has_ended(bmpload))
        kill(bmpload, SIGKILL); // the test failed: nothing is left running
}

} // namespace
