// Job control as a shell does it. Ctrl-Z while bmpload waits for its final
// key: the shell gets its terminal back as it was, and once the job is
// brought back (fg), bmpload reads unechoed single keys again. A job stopped
// with Ctrl-Z and then killed (bash's kill %1: the signal, then SIGCONT) goes
// on in the background, where it must end by the signal, not stop again.
#include "tests/reliability/row_picture.h"
#include "tests/reliability/test_board.h"
#include "tests/support/board_run.h"
#include "tests/support/process.h"
#include "tests/support/spawned.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <poll.h>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <tuple>
#include <unistd.h>

namespace {

// The process's state letter in /proc: 'T' while it is stopped.
char state_of(pid_t process) {
    std::istringstream stat(read_file("/proc/" + std::to_string(process) + "/stat"));
    std::string pid, name;
    char state = '?';
    stat >> pid >> name >> state;
    return state;
}

volatile std::sig_atomic_t fg_asked = 0;

// A job-control shell in small: a session on the terminal in which the
// program runs as a job of its own process group, in the foreground at
// first, so that Ctrl-Z stops it as under a shell (a group without such a
// parent would not stop). When the job stops, the shell takes the terminal
// back; fg (SIGUSR1 to the shell) gives it to the job again and continues
// it. The shell ends with the job's status.
struct job_on_terminal {
    job_on_terminal(const terminal& term, const std::vector<std::string>& argv,
                    const std::string& window)
        : shell(argv,
                [&] {
                    close(term.master);
                    setsid();
                    ioctl(term.slave, TIOCSCTTY, 0);
                    for (int fd = 0; fd < 3; ++fd)
                        dup2(term.slave, fd);
                    struct sigaction fg {};
                    fg.sa_handler = [](int) { fg_asked = 1; };
                    sigaction(SIGUSR1, &fg, nullptr);
                    const pid_t job = fork();
                    if (job == 0) {
                        setpgid(0, 0);
                        signal(SIGTTOU, SIG_IGN);
                        tcsetpgrp(STDIN_FILENO, getpgrp());
                        signal(SIGTTOU, SIG_DFL);
                        setenv("BOARD_WINDOW", window.c_str(), 1);
                        return;
                    }
                    setpgid(job, job);
                    // The shell sets the terminal's foreground from the background.
                    signal(SIGTTOU, SIG_IGN);
                    for (;;) {
                        int status = 0;
                        const pid_t changed = waitpid(job, &status, WUNTRACED | WNOHANG);
                        if (changed == job && WIFSTOPPED(status))
                            tcsetpgrp(STDIN_FILENO, getpgrp());
                        else if (changed == job)
                            _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
                        if (fg_asked != 0) {
                            fg_asked = 0;
                            tcsetpgrp(STDIN_FILENO, job);
                            kill(-job, SIGCONT);
                        }
                        usleep(1000);
                    }
                }),
          master(term.master) {}
    ~job_on_terminal() {
        if (job > 0)
            kill(-job, SIGKILL);
    }
    // The job's pid, once the shell has started it.
    bool started() {
        return eventually([&] {
            job = first_child(shell.pid);
            return job > 0;
        });
    }
    // The job (and its command, under boardsim) is stopped, and the shell holds the terminal.
    bool stopped(pid_t command = -1) const {
        pid_t foreground = -1;
        return state_of(job) == 'T' && (command < 0 || state_of(command) == 'T') &&
               ioctl(master, TIOCGPGRP, &foreground) == 0 && foreground == shell.pid;
    }
    void fg() const { kill(shell.pid, SIGUSR1); }
    // As bash's kill %1 on a stopped job.
    void kill_stopped(int signal) const {
        kill(-job, signal);
        kill(-job, SIGCONT);
    }

    spawned shell;
    int master;
    pid_t job = -1;
};

std::string output_of(const terminal& term) {
    std::string output;
    pollfd fd{term.master, POLLIN, 0};
    char buffer[4096];
    while (poll(&fd, 1, 0) > 0) {
        const ssize_t n = read(term.master, buffer, sizeof buffer);
        if (n <= 0)
            break;
        output.append(buffer, static_cast<std::size_t>(n));
    }
    return output;
}

TEST(job_control, ctrl_z_in_the_final_wait_restores_the_terminal_and_fg_reads_keys_again) {
    test_board board;
    const bmp_fixture picture = rowless_picture();
    write_file(board.dir.file("empty.bmp"), bmp_bytes(picture));
    const terminal term;
    const termios found = term.mode();
    job_on_terminal run(term, {stage_bin("bmpload"), board.dir.file("empty.bmp")}, board.path);
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(board.receive_until(lut_commands(picture.palette).size() + 8));
    ASSERT_TRUE(eventually([&] { return reading_keys(run.job) && term.in_key_mode(); }));

    ASSERT_EQ(write(term.master, "\x1a", 1), 1);
    ASSERT_TRUE(eventually([&] { return run.stopped(); }));
    const termios stopped = term.mode();
    EXPECT_EQ(stopped.c_lflag, found.c_lflag) << "echo and line editing back while stopped";
    EXPECT_NE(stopped.c_lflag & ECHO, 0u);
    EXPECT_NE(stopped.c_lflag & ICANON, 0u);

    run.fg();
    ASSERT_TRUE(eventually([&] { return term.in_key_mode() && reading_keys(run.job); }));
    output_of(term);
    ASSERT_EQ(write(term.master, "q", 1), 1);
    EXPECT_EQ(run.shell.wait_for_exit(), 0);
    run.job = -1;
    EXPECT_EQ(output_of(term).find('q'), std::string::npos) << "the key was echoed";
    EXPECT_EQ(term.mode().c_lflag, found.c_lflag);
    EXPECT_EQ(board.unread(), "CA\nDI 1\n");
}

// The time stopped is not time waited: a load stopped with Ctrl-Z while it
// waits for room, and continued long after, gives no stall notice when the
// board reads on at once.
TEST(job_control, time_stopped_while_waiting_for_room_is_not_a_stall) {
    test_board board;
    write_file(board.dir.file("picture.bmp"), bmp_bytes(row_picture()));
    const terminal term;
    job_on_terminal run(term, {stage_bin("bmpload"), board.dir.file("picture.bmp")}, board.path);
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(board.receive_until(before_rows().size() + ROW_PACKET_SIZE / 2));
    ASSERT_TRUE(eventually([&] { return board.ring_full() && term.in_key_mode(); }));
    ASSERT_EQ(write(term.master, "\x1a", 1), 1);
    ASSERT_TRUE(eventually([&] { return run.stopped(); }));
    // Longer than the stall notice waits for.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    run.fg();
    ASSERT_TRUE(board.receive_until(before_rows().size() + rows().size()));
    ASSERT_TRUE(eventually([&] { return reading_keys(run.job); }));
    ASSERT_EQ(write(term.master, "q", 1), 1);
    EXPECT_EQ(run.shell.wait_for_exit(), 0);
    run.job = -1;
    EXPECT_EQ(output_of(term).find("not reading commands"), std::string::npos);
}

enum class stop_phase { rows, after_the_notice, final_wait };
const char* const STOP_PHASES[] = {"in_the_rows", "after_the_stall_notice", "in_the_final_wait"};

// Where bmpload is stopped: bmpload alone, the test playing the board, or
// under boardsim, with a board that reads slowly, stalls, or reads all.
struct kill_way {
    const char* name;
    bool under_boardsim;
};

struct stopped_job_kill : ::testing::TestWithParam<std::tuple<stop_phase, kill_way, int>> {};

TEST_P(stopped_job_kill, ends_the_job_by_the_signal_and_leaves_the_terminal_as_found) {
    const auto [phase, way, signal] = GetParam();
    test_board board;
    write_file(board.dir.file("picture.bmp"), bmp_bytes(row_picture()));
    const std::string window = board.dir.file("boardsim-window");
    std::vector<std::string> argv = {stage_bin("bmpload"), board.dir.file("picture.bmp")};
    if (way.under_boardsim) {
        std::vector<std::string> boardsim = {stage_bin("boardsim"), "--window", window};
        if (phase == stop_phase::rows)
            boardsim.insert(boardsim.end(), {"--rate", "3000"});
        if (phase == stop_phase::after_the_notice)
            boardsim.insert(
                boardsim.end(),
                {"--stall", std::to_string(before_rows().size() + ROW_PACKET_SIZE / 2) + ":60000"});
        boardsim.push_back("--");
        argv.insert(argv.begin(), boardsim.begin(), boardsim.end());
    }
    const terminal term;
    const termios found = term.mode();
    job_on_terminal run(term, argv, board.path);
    ASSERT_TRUE(run.started());
    pid_t bmpload = run.job;
    if (way.under_boardsim) {
        ASSERT_TRUE(eventually([&] { return (bmpload = first_child(run.job)) > 0; }));
    }
    std::string shown;
    const auto notice_shown = [&] {
        shown += output_of(term);
        return shown.find("not reading commands") != std::string::npos;
    };
    // Alone, the board stops reading in the middle of a packet, and bmpload
    // waits for room in the ring with the packet's stop signals held back.
    const auto board_stops_in_a_packet = [&] {
        return board.receive_until(before_rows().size() + ROW_PACKET_SIZE / 2) &&
               eventually([&] { return board.ring_full(); });
    };
    switch (phase) {
    case stop_phase::rows:
        if (way.under_boardsim) {
            ASSERT_TRUE(eventually([&] { return rows_begun(window); }));
        } else {
            ASSERT_TRUE(board_stops_in_a_packet());
        }
        break;
    case stop_phase::after_the_notice:
        if (!way.under_boardsim) {
            ASSERT_TRUE(board_stops_in_a_packet());
        }
        ASSERT_TRUE(eventually(notice_shown));
        break;
    case stop_phase::final_wait:
        if (!way.under_boardsim) {
            ASSERT_TRUE(board.receive_until(before_rows().size() + rows().size()));
        }
        ASSERT_TRUE(eventually([&] { return reading_keys(bmpload); }));
        break;
    }
    ASSERT_TRUE(eventually([&] { return term.in_key_mode(); }));
    ASSERT_EQ(write(term.master, "\x1a", 1), 1);
    ASSERT_TRUE(eventually([&] { return run.stopped(way.under_boardsim ? bmpload : -1); }));
    run.kill_stopped(signal);
    // Alone in the rows, the signal waits for the packet on a board that
    // reads no more, until the stall notice offers to give up.
    EXPECT_EQ(run.shell.wait_for_exit(), 128 + signal);
    run.job = -1;
    const termios now = term.mode();
    EXPECT_EQ(now.c_lflag, found.c_lflag);
    EXPECT_EQ(now.c_iflag, found.c_iflag);
}

INSTANTIATE_TEST_SUITE_P(
    kills, stopped_job_kill,
    ::testing::Combine(
        ::testing::Values(stop_phase::rows, stop_phase::after_the_notice, stop_phase::final_wait),
        ::testing::Values(kill_way{"alone", false}, kill_way{"under_boardsim", true}),
        ::testing::Values(SIGTERM, SIGHUP)),
    [](const ::testing::TestParamInfo<stopped_job_kill::ParamType>& info) {
        return std::string(STOP_PHASES[static_cast<int>(std::get<0>(info.param))]) + "_" +
               std::get<1>(info.param).name + "_" + sigabbrev_np(std::get<2>(info.param));
    });

} // namespace
