// boardsim killed outright while its bmpload runs on a terminal: bmpload
// must end with it, and by a signal that lets it put the terminal back.
// This test takes up the orphaned bmpload (a subreaper) to see how it ended.
#include "tests/reliability/row_picture.h"
#include "tests/reliability/test_board.h"
#include "tests/support/process.h"
#include "tests/support/spawned.h"

#include <algorithm>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

struct death_case {
    const char* name;
    bool in_the_rows;          // else in the final wait
    bool sigterm_ignored;      // boardsim starts with SIGTERM ignored, as its command then does
    std::vector<int> statuses; // how bmpload may end
    bool terminal_restored;
};

const death_case CASES[] = {
    {"in_the_final_wait", false, false, {128 + SIGTERM}, true},
    // Between two packets SIGTERM ends bmpload at once; held for a packet,
    // the packet's wait finds the board's lock gone with boardsim.
    {"in_the_rows", true, false, {128 + SIGTERM, 1}, true},
    {"started_with_sigterm_ignored", false, true, {128 + SIGKILL}, false},
};

void PrintTo(const death_case& c, std::ostream* os) {
    *os << c.name;
}

struct boardsim_death_test : ::testing::TestWithParam<death_case> {};

TEST_P(boardsim_death_test, ends_its_bmpload_surely_and_cleanly_where_it_can) {
    const death_case& c = GetParam();
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    temp_dir dir;
    write_file(dir.file("picture.bmp"), bmp_bytes(row_picture()));
    const std::string window = dir.file("window");
    std::vector<std::string> argv = {stage_bin("boardsim"), "--window", window};
    if (c.in_the_rows)
        argv.insert(argv.end(), {"--rate", "3000"});
    argv.insert(argv.end(), {"--", stage_bin("bmpload"), dir.file("picture.bmp")});
    const terminal term;
    const termios found = term.mode();
    // As from a shell: the session's leader is not boardsim, whose death
    // would then hang up the terminal and end bmpload by that.
    spawned session(argv, [&] {
        close(term.master);
        setsid();
        ioctl(term.slave, TIOCSCTTY, 0);
        for (int fd = 0; fd < 3; ++fd)
            dup2(term.slave, fd);
        if (c.sigterm_ignored)
            signal(SIGTERM, SIG_IGN);
        if (fork() == 0)
            return;
        for (;;)
            pause();
    });
    pid_t boardsim = -1;
    pid_t bmpload = -1;
    ASSERT_TRUE(eventually([&] { return (boardsim = first_child(session.pid)) > 0; }));
    ASSERT_TRUE(eventually([&] { return (bmpload = first_child(boardsim)) > 0; }));
    ASSERT_TRUE(eventually([&] {
        return term.in_key_mode() && (c.in_the_rows ? rows_begun(window) : reading_keys(bmpload));
    }));
    kill(boardsim, SIGKILL);
    int status = 0;
    ASSERT_TRUE(eventually([&] { return waitpid(bmpload, &status, WNOHANG) == bmpload; }))
        << "bmpload outlived its boardsim";
    const int ended = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    EXPECT_TRUE(std::find(c.statuses.begin(), c.statuses.end(), ended) != c.statuses.end())
        << "bmpload ended with status " << ended;
    if (c.terminal_restored) {
        const termios now = term.mode();
        EXPECT_EQ(now.c_lflag, found.c_lflag);
        EXPECT_EQ(now.c_iflag, found.c_iflag);
    }
}

INSTANTIATE_TEST_SUITE_P(cases, boardsim_death_test, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<death_case>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
