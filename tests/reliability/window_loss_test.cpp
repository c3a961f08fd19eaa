// A window file cut short while a program has it mapped, to nothing or to
// less than its first page (which then raises no fault): each side, busy
// with it, tells in one line that the window changed size and ends with
// status 1, leaving the terminal as it found it.
#include "ground/window_layout.h"
#include "tests/reliability/test_board.h"
#include "tests/support/board_run.h"
#include "tests/support/process.h"
#include "tests/support/spawned.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <termios.h>
#include <tuple>
#include <unistd.h>
#include <utmp.h>

using namespace boardtools;

namespace {

// An emulator has taken the board's side of the window file.
bool served(const std::string& window) {
    return locked(window, BOARD_LOCK_BYTE);
}

struct loss_case {
    const char* name;
    std::vector<std::string> (*argv)(const temp_dir& dir, const std::string& window);
    int lines_typed;        // "DI 1" lines typed on the terminal, more than the ring holds
    bool served_by_program; // the program is the board; otherwise it fills the ring
    bool emulated;          // boardsim serves the window; otherwise the test holds its lock
    std::vector<const char*> programs; // each tells of the loss in one line
};

const loss_case CASES[] = {
    {"bmpload_in_the_palette",
     [](const temp_dir& dir, const std::string&) {
         return std::vector<std::string>{stage_bin("bmpload"), dir.file("picture.bmp")};
     },
     0,
     false,
     false,
     {"bmpload"}},
    {"boardcmd_on_a_full_ring",
     [](const temp_dir&, const std::string&) {
         return std::vector<std::string>{stage_bin("boardcmd")};
     },
     60,
     false,
     false,
     {"boardcmd"}},
    {"boardsim_serving_alone",
     [](const temp_dir&, const std::string& window) {
         return std::vector<std::string>{stage_bin("boardsim"), "--window", window};
     },
     0,
     true,
     true,
     {"boardsim"}},
    {"boardsim_and_its_bmpload_on_a_slow_board",
     [](const temp_dir& dir, const std::string& window) {
         return std::vector<std::string>{stage_bin("boardsim"),
                                         "--window",
                                         window,
                                         "--rate",
                                         "2000",
                                         "--",
                                         stage_bin("bmpload"),
                                         dir.file("picture.bmp")};
     },
     0,
     false,
     true,
     {"boardsim", "bmpload"}},
};

void PrintTo(const loss_case& c, std::ostream* os) {
    *os << c.name;
}

// The lengths a window is cut to.
constexpr off_t CUTS[] = {0, 100};

struct window_loss_test : ::testing::TestWithParam<std::tuple<loss_case, off_t>> {};

TEST_P(window_loss_test, is_told_in_one_line_with_status_1_and_the_terminal_restored) {
    const loss_case& c = std::get<0>(GetParam());
    temp_dir dir;
    write_file(dir.file("picture.bmp"), bmp_bytes(small_picture()));
    const std::string window = dir.file("window");
    int board_lock = -1;
    if (!c.served_by_program) {
        write_file(window, std::string(WINDOW_SIZE, '\0'));
        chmod(window.c_str(), 0600);
    }
    if (!c.emulated)
        board_lock = hold_board_lock(window);
    const std::string err = dir.file("err");
    const terminal term;
    const termios found = term.mode();
    {
        spawned run(c.argv(dir, window), [&] {
            close(term.master);
            login_tty(term.slave);
            dup2(open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), STDERR_FILENO);
            setenv("BOARD_WINDOW", window.c_str(), 1);
        });
        std::string typed;
        for (int i = 0; i < c.lines_typed; ++i)
            typed += "DI 1\n";
        ASSERT_EQ(write(term.master, typed.data(), typed.size()),
                  static_cast<ssize_t>(typed.size()));
        ASSERT_TRUE(eventually(
            [&] { return c.served_by_program ? served(window) : file_ring_full(window); }));
        ASSERT_EQ(truncate(window.c_str(), std::get<1>(GetParam())), 0);
        EXPECT_EQ(run.wait_for_exit(), 1);
    }
    close(board_lock);
    const std::string told = read_file(err);
    for (const char* program : c.programs) {
        const std::string line =
            std::string(program) + ": window " + window + ": changed size while in use\n";
        EXPECT_NE(told.find(line), std::string::npos) << told;
    }
    if (c.programs.size() == 1 && !c.served_by_program) {
        EXPECT_EQ(told, std::string(c.programs[0]) + ": window " + window +
                            ": changed size while in use\n");
    }
    const termios now = term.mode();
    EXPECT_EQ(now.c_lflag, found.c_lflag);
    EXPECT_EQ(now.c_iflag, found.c_iflag);
}

INSTANTIATE_TEST_SUITE_P(cases, window_loss_test,
                         ::testing::Combine(::testing::ValuesIn(CASES), ::testing::ValuesIn(CUTS)),
                         [](const ::testing::TestParamInfo<window_loss_test::ParamType>& info) {
                             return std::string(std::get<0>(info.param).name) + "_to_" +
                                    std::to_string(std::get<1>(info.param));
                         });

struct window_cut_in_the_final_wait : ::testing::TestWithParam<off_t> {};

// bmpload puts its closing commands without waiting: a cut during its final
// key wait is found as it ends.
TEST_P(window_cut_in_the_final_wait, is_told_as_bmpload_ends) {
    test_board board;
    bmp_fixture picture = small_picture();
    picture.height = 0;
    picture.rows.clear();
    write_file(board.dir.file("empty.bmp"), bmp_bytes(picture));
    const std::string err = board.dir.file("err");
    int keys[2];
    ASSERT_EQ(pipe2(keys, O_CLOEXEC), 0);
    spawned bmpload({stage_bin("bmpload"), board.dir.file("empty.bmp")}, [&] {
        dup2(keys[0], STDIN_FILENO);
        dup2(open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), STDERR_FILENO);
        setenv("BOARD_WINDOW", board.path.c_str(), 1);
    });
    ASSERT_TRUE(board.receive_until(lut_commands(picture.palette).size() + 8));
    ASSERT_TRUE(eventually([&] { return reading_keys(bmpload.pid); }));
    ASSERT_EQ(truncate(board.path.c_str(), GetParam()), 0);
    ASSERT_EQ(write(keys[1], "q", 1), 1);
    EXPECT_EQ(bmpload.wait_for_exit(), 1);
    close(keys[0]);
    close(keys[1]);
    EXPECT_EQ(read_file(err), "bmpload: window " + board.path + ": changed size while in use\n");
}

INSTANTIATE_TEST_SUITE_P(cut_to, window_cut_in_the_final_wait, ::testing::ValuesIn(CUTS));

} // namespace
