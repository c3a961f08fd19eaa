// boardcmd under rlwrap on a pseudo-terminal, keys typed as a terminal sends
// them: what reaches the board is read back from boardsim's record of it.
#include "tests/support/process.h"
#include "tests/support/spawned.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

namespace {

constexpr const char* PROMPT = "Enter command (! to quit; start with * for hex cmd)";
constexpr const char* UP = "\x1b[A";
constexpr const char* LEFT = "\x1b[D";

std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// A program on the slave side of a fresh pseudo-terminal of 24 x 80.
struct terminal {
    explicit terminal(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
        winsize size{24, 80, 0, 0};
        if (openpty(&master, &slave, nullptr, nullptr, &size) != 0)
            return;
        pid = fork();
        if (pid == 0) {
            close(master);
            login_tty(slave);
            for (const std::string& entry : env)
                putenv(const_cast<char*>(entry.c_str()));
            exec_program(argv);
        }
        close(slave);
    }
    ~terminal() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        close(master);
    }
    terminal(const terminal&) = delete;
    terminal& operator=(const terminal&) = delete;

    void type(const std::string& keys) {
        EXPECT_EQ(write(master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }

    // Reads what the program wrote until part has appeared count times in all of it.
    bool wait_for(const std::string& part, std::size_t count) {
        return eventually([&] {
            pollfd ready{master, POLLIN, 0};
            char buffer[4096];
            while (poll(&ready, 1, 0) > 0) {
                const ssize_t n = read(master, buffer, sizeof buffer);
                if (n <= 0)
                    break;
                output.append(buffer, static_cast<std::size_t>(n));
            }
            return count_of(output, part) >= count;
        });
    }

    int wait_for_exit() {
        int status = 0;
        if (!eventually([&] {
                wait_for("", 0); // keeps the terminal drained, so that the program never blocks
                return waitpid(pid, &status, WNOHANG) == pid;
            }))
            return -1;
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    int master = -1;
    int slave = -1;
    pid_t pid = -1;
    std::string output;
};

TEST(boardcmd_rlwrap, recalls_and_edits_lines_and_quits_on_bang) {
    temp_dir dir;
    const std::string record = dir.file("record");
    // The history file goes to HOME; rlwrap needs to know the terminal.
    terminal run({stage_bin("boardsim"), "--record", record, "--", RLWRAP, stage_bin("boardcmd")},
                 {"HOME=" + dir.path, "TERM=xterm"});
    ASSERT_TRUE(run.wait_for(PROMPT, 1)) << run.output;
    run.type("ST\r");
    ASSERT_TRUE(run.wait_for(PROMPT, 2)) << run.output;
    // Up brings back the last line, Enter sends it again.
    run.type(std::string(UP) + "\r");
    ASSERT_TRUE(run.wait_for(PROMPT, 3)) << run.output;
    // Four to the left is just after "LUT 2 1": the 1 typed there makes 11.
    run.type("LUT 2 1,5,3" + std::string(LEFT) + LEFT + LEFT + LEFT + "1\r");
    ASSERT_TRUE(run.wait_for(PROMPT, 4)) << run.output;
    run.type("!\r");
    EXPECT_EQ(run.wait_for_exit(), 0) << run.output;
    EXPECT_EQ(read_file(record), "ST\nST\nLUT 2 11,5,3\n");
    EXPECT_EQ(count_of(run.output, PROMPT), 4u) << run.output;
}

} // namespace
