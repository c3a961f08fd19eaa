// bmpload on a real terminal: a pseudo-terminal whose slave side this test
// keeps open, so the terminal's modes can be read while bmpload runs and after it ended.
#include "tests/support/board_run.h"
#include "tests/support/process.h"
#include "tests/support/spawned.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <utmp.h>

namespace {

struct terminal_run {
    int master = -1;
    int slave = -1;
    pid_t pid = -1;
    std::string output;
    termios initial{};

    explicit terminal_run(const std::vector<std::string>& argv) {
        if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
            throw std::runtime_error("openpty failed");
        tcgetattr(slave, &initial);
        pid = fork();
        if (pid == 0) {
            close(master);
            login_tty(slave);
            exec_program(argv);
        }
    }

    ~terminal_run() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        close(master);
        close(slave);
    }

    termios mode() const {
        termios now{};
        tcgetattr(slave, &now);
        return now;
    }

    void collect_output() {
        pollfd fd{master, POLLIN, 0};
        char buffer[4096];
        while (poll(&fd, 1, 10) > 0) {
            const ssize_t n = read(master, buffer, sizeof buffer);
            if (n <= 0)
                return;
            output.append(buffer, static_cast<std::size_t>(n));
        }
    }

    bool wait_for_key_mode() {
        const auto until = std::chrono::steady_clock::now() + HANG_GUARD;
        while (std::chrono::steady_clock::now() < until) {
            collect_output();
            if ((mode().c_lflag & (ICANON | ECHO)) == 0)
                return true;
        }
        return false;
    }

    // bmpload, the command that boardsim started.
    pid_t command_pid() const {
        const std::string self = std::to_string(pid);
        std::istringstream children(read_file("/proc/" + self + "/task/" + self + "/children"));
        pid_t child = -1;
        children >> child;
        return child;
    }

    // True once bmpload sits in a read of its standard input: the final wait,
    // for a picture without rows. Keys typed before it would be seen there too,
    // but a Ctrl-C would strike earlier.
    bool wait_for_final_wait() {
        const std::string reading_keys = std::to_string(SYS_read) + " 0x0 ";
        const auto until = std::chrono::steady_clock::now() + HANG_GUARD;
        while (std::chrono::steady_clock::now() < until) {
            collect_output();
            const pid_t command = command_pid();
            if (command > 0 &&
                read_file("/proc/" + std::to_string(command) + "/syscall").rfind(reading_keys, 0) ==
                    0)
                return true;
        }
        return false;
    }

    void type(const std::string& keys) {
        ASSERT_EQ(write(master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }

    // The exit status, 128 + n for a death by signal n, or -1 on a hang.
    int wait_for_exit() {
        const auto until = std::chrono::steady_clock::now() + HANG_GUARD;
        while (std::chrono::steady_clock::now() < until) {
            collect_output();
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                collect_output();
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
        }
        return -1;
    }
};

struct bmpload_terminal : ::testing::Test {
    temp_dir dir;
    bmp_fixture picture = small_picture();

    // A picture without rows goes straight from the palette to the final wait.
    std::vector<std::string> command() {
        picture.height = 0;
        picture.rows.clear();
        write_file(dir.file("empty.bmp"), bmp_bytes(picture));
        return {stage_bin("boardsim"), "--record",           dir.file("record.bin"), "--",
                stage_bin("bmpload"),  dir.file("empty.bmp")};
    }
};

TEST_F(bmpload_terminal, the_final_key_is_read_without_echo) {
    terminal_run run(command());
    ASSERT_TRUE(run.wait_for_key_mode());
    const termios keys = run.mode();
    EXPECT_NE(keys.c_lflag & ISIG, 0u) << "Ctrl-C must stay the terminal's interrupt";
    EXPECT_NE(keys.c_iflag & ICRNL, 0u) << "Enter must read as a line feed";
    ASSERT_TRUE(run.wait_for_final_wait());
    run.type("q");
    EXPECT_EQ(run.wait_for_exit(), 0);
    EXPECT_EQ(run.output.find('q'), std::string::npos) << run.output;
    EXPECT_EQ(run.mode().c_lflag, run.initial.c_lflag);
    EXPECT_TRUE(read_file(dir.file("record.bin")) == board_traffic(picture.palette, {}));
}

TEST_F(bmpload_terminal, ctrl_c_in_the_final_wait_restores_the_terminal) {
    terminal_run run(command());
    ASSERT_TRUE(run.wait_for_final_wait());
    run.type("\x03");
    EXPECT_EQ(run.wait_for_exit(), 128 + SIGINT);
    EXPECT_EQ(run.mode().c_lflag, run.initial.c_lflag);
    EXPECT_NE(run.mode().c_lflag & ICANON, 0u);
    EXPECT_NE(run.mode().c_lflag & ECHO, 0u);
    // Ended from outside: the board is left in binary mode, the closing commands never sent.
    EXPECT_TRUE(read_file(dir.file("record.bin")) == lut_commands(picture.palette) + "DI 0\nCX\n");
}

// Keys as the terminal sends them: an arrow or a function key is a sequence
// that begins with Esc, yet only an Esc that nothing follows is the Esc key.
// Keys typed during the palette are read after the first row; the final key
// here is an arrow with more typed behind it, which must not reach the shell.
TEST_F(bmpload_terminal, escape_sequences_are_single_keys_and_only_a_lone_esc_ends_the_rows) {
    struct typed_case {
        const char* name;
        const char* keys;
        std::size_t packets_sent;
    };
    const typed_case cases[] = {
        {"Up, F1 and F5", "\x1b[A\x1bOP\x1b[15~", 4},
        {"a lone Esc", "\x1b", 1},
    };
    write_file(dir.file("picture.bmp"), bmp_bytes(picture));
    for (const typed_case& c : cases) {
        std::remove(dir.file("record.bin").c_str());
        // Slow enough that the keys are typed while the palette is sent.
        terminal_run run({stage_bin("boardsim"), "--rate", "3000", "--record",
                          dir.file("record.bin"), "--", stage_bin("bmpload"),
                          dir.file("picture.bmp")});
        ASSERT_TRUE(run.wait_for_key_mode()) << c.name;
        run.type(c.keys);
        ASSERT_TRUE(run.wait_for_final_wait()) << c.name;
        run.type("\x1b[Bls\n");
        EXPECT_EQ(run.wait_for_exit(), 0) << c.name;
        std::vector<std::string> sent = small_picture_packets();
        sent.resize(c.packets_sent);
        EXPECT_TRUE(read_file(dir.file("record.bin")) == board_traffic(picture.palette, sent))
            << c.name;
        int unread = -1;
        ASSERT_EQ(ioctl(run.slave, FIONREAD, &unread), 0);
        EXPECT_EQ(unread, 0) << c.name << ": typed keys left for the shell";
    }
}

} // namespace
