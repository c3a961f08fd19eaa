// A boardsim killed and another started on the same window while a PC
// program uses it: the new board starts in text mode with an empty frame,
// so what the first one was given is lost, however quickly it took over.
// The program is held in a read (of its picture, or of its keys or lines)
// while the board is replaced, so that no look at the window can see the
// moment with no board; it must tell of the replacement in one line and end
// with status 1.
#include "ground/window_layout.h"
#include "tests/reliability/row_picture.h"
#include "tests/reliability/test_board.h"
#include "tests/support/board_run.h"
#include "tests/support/process.h"
#include "tests/support/spawned.h"

#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace boardtools;

namespace {

// True while process sits in a read, of whichever descriptor.
bool blocked_in_read(pid_t process) {
    const std::string reading = std::to_string(SYS_read) + " ";
    return read_file("/proc/" + std::to_string(process) + "/syscall").rfind(reading, 0) == 0;
}

// The board has read every command byte put so far.
bool ring_empty(const std::string& window) {
    const std::string memory = read_file(window);
    return memory.size() >= WINDOW_SIZE && memory[CMD_HEAD] == memory[CMD_TAIL];
}

struct replaced_case {
    const char* name;
    const char* program;
    bool picture_fed;        // the picture is a FIFO fed by the test; else standard input is a pipe
    std::string (*before)(); // fed before the board is replaced
    std::string (*after)();  // fed after, then the feed is closed
};

std::string picture_head() {
    const std::string file = bmp_bytes(row_picture());
    return file.substr(0, file.size() - rows().size() + 8 * ROW_PACKET_SIZE);
}

std::string picture_rest() {
    const std::string file = bmp_bytes(row_picture());
    return file.substr(picture_head().size());
}

const replaced_case CASES[] = {
    {"bmpload_in_the_rows", "bmpload", true, picture_head, picture_rest},
    {"bmpload_in_the_final_wait", "bmpload", false, [] { return std::string(); },
     [] { return std::string("q"); }},
    {"boardcmd_between_two_lines", "boardcmd", false, [] { return std::string("DI 0\n"); },
     [] { return std::string("DI 1\n"); }},
};

void PrintTo(const replaced_case& c, std::ostream* os) {
    *os << c.name;
}

// boardsim serving window alone.
std::vector<std::string> serving(const std::string& window) {
    return {stage_bin("boardsim"), "--window", window};
}

struct board_replaced_test : ::testing::TestWithParam<replaced_case> {};

TEST_P(board_replaced_test, is_told_in_one_line_with_status_1) {
    const replaced_case& c = GetParam();
    temp_dir dir;
    const std::string window = dir.file("window");
    const std::string picture = dir.file("picture.bmp");
    const std::string err = dir.file("err");
    if (c.picture_fed)
        ASSERT_EQ(mkfifo(picture.c_str(), 0600), 0);
    else
        write_file(picture, bmp_bytes(row_picture()));
    const auto quiet = [] { dup2(open("/dev/null", O_WRONLY), STDERR_FILENO); };
    auto first = std::make_unique<spawned>(serving(window), quiet);
    ASSERT_TRUE(eventually([&] { return locked(window, BOARD_LOCK_BYTE); }));

    int input[2];
    ASSERT_EQ(pipe2(input, O_CLOEXEC), 0);
    std::vector<std::string> argv = {stage_bin(c.program)};
    if (std::string(c.program) == "bmpload")
        argv.push_back(picture);
    spawned program(argv, [&] {
        dup2(c.picture_fed ? open("/dev/null", O_RDONLY) : input[0], STDIN_FILENO);
        dup2(open("/dev/null", O_WRONLY), STDOUT_FILENO);
        dup2(open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), STDERR_FILENO);
        setenv("BOARD_WINDOW", window.c_str(), 1);
    });
    close(input[0]);
    const int feed = c.picture_fed ? open(picture.c_str(), O_WRONLY | O_CLOEXEC) : input[1];
    ASSERT_GE(feed, 0);
    const std::string before = c.before();
    ASSERT_EQ(write(feed, before.data(), before.size()), static_cast<ssize_t>(before.size()));
    ASSERT_TRUE(eventually([&] { return blocked_in_read(program.pid) && ring_empty(window); }));

    first.reset(); // killed outright, as by SIGKILL, and reaped
    spawned second(serving(window), quiet);
    ASSERT_TRUE(eventually([&] { return locked(window, BOARD_LOCK_BYTE); }));
    const std::string after = c.after();
    ASSERT_EQ(write(feed, after.data(), after.size()), static_cast<ssize_t>(after.size()));
    close(feed);
    if (c.picture_fed)
        close(input[1]);
    EXPECT_EQ(program.wait_for_exit(), 1);
    EXPECT_EQ(read_file(err), std::string(c.program) + ": window " + window +
                                  ": its boardsim was replaced while in use\n");
    kill(second.pid, SIGTERM);
    EXPECT_EQ(second.wait_for_exit(), 0);
}

INSTANTIATE_TEST_SUITE_P(cases, board_replaced_test, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<replaced_case>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
