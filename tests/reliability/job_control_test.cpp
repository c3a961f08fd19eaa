// Ctrl-Z while bmpload waits for its final key: the shell gets its terminal
// back as it was, and once the job goes on, bmpload reads unechoed single
// keys again.
#include "tests/bmpload/board_run.h"
#include "tests/reliability/row_picture.h"
#include "tests/reliability/test_board.h"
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

// A job-control shell in small: a session on the terminal in which the
// program runs as a foreground job of its own process group, so that Ctrl-Z
// stops it as under a shell (a group without such a parent would not stop).
// The shell ends with the job's status.
struct job_on_terminal {
    job_on_terminal(const terminal& term, const std::vector<std::string>& argv,
                    const std::string& window)
        : shell(argv, [&] {
              close(term.master);
              setsid();
              ioctl(term.slave, TIOCSCTTY, 0);
              for (int fd = 0; fd < 3; ++fd)
                  dup2(term.slave, fd);
              const pid_t job = fork();
              if (job == 0) {
                  setpgid(0, 0);
                  signal(SIGTTOU, SIG_IGN);
                  tcsetpgrp(STDIN_FILENO, getpid());
                  signal(SIGTTOU, SIG_DFL);
                  setenv("BOARD_WINDOW", window.c_str(), 1);
                  return;
              }
              setpgid(job, job);
              int status = 0;
              while (waitpid(job, &status, 0) < 0 && errno == EINTR) {
              }
              _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
          }) {}
    ~job_on_terminal() {
        if (job > 0)
            kill(job, SIGKILL);
    }
    // The job's pid, once the shell has started it.
    bool started() {
        return eventually([&] {
            const std::string self = std::to_string(shell.pid);
            std::istringstream children(read_file("/proc/" + self + "/task/" + self + "/children"));
            return static_cast<bool>(children >> job);
        });
    }

    spawned shell;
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
    bmp_fixture picture = small_picture();
    picture.height = 0;
    picture.rows.clear();
    write_file(board.dir.file("empty.bmp"), bmp_bytes(picture));
    const terminal term;
    const termios found = term.mode();
    job_on_terminal run(term, {stage_bin("bmpload"), board.dir.file("empty.bmp")}, board.path);
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(board.receive_until(lut_commands(picture.palette).size() + 8));
    ASSERT_TRUE(eventually([&] { return reading_keys(run.job) && term.in_key_mode(); }));

    ASSERT_EQ(write(term.master, "\x1a", 1), 1);
    ASSERT_TRUE(eventually([&] { return state_of(run.job) == 'T'; }));
    const termios stopped = term.mode();
    EXPECT_EQ(stopped.c_lflag, found.c_lflag) << "echo and line editing back while stopped";
    EXPECT_NE(stopped.c_lflag & ECHO, 0u);
    EXPECT_NE(stopped.c_lflag & ICANON, 0u);

    kill(run.job, SIGCONT);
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
    ASSERT_TRUE(eventually([&] { return state_of(run.job) == 'T'; }));
    // Longer than the stall notice waits for.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    kill(run.job, SIGCONT);
    ASSERT_TRUE(board.receive_until(before_rows().size() + rows().size()));
    ASSERT_TRUE(eventually([&] { return reading_keys(run.job); }));
    ASSERT_EQ(write(term.master, "q", 1), 1);
    EXPECT_EQ(run.shell.wait_for_exit(), 0);
    run.job = -1;
    EXPECT_EQ(output_of(term).find("not reading commands"), std::string::npos);
}

} // namespace
