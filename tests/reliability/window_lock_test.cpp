// One PC program and one board per window: while one holds its side, a
// second one is refused in one line before it touches the window, and a
// holder killed outright leaves nothing behind that would refuse the next.
#include "ground/window_layout.h"
#include "tests/reliability/row_picture.h"
#include "tests/reliability/test_board.h"
#include "tests/support/board_run.h"
#include "tests/support/process.h"
#include "tests/support/spawned.h"

#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace boardtools;

namespace {

namespace fs = std::filesystem;

const std::string IN_USE = ": in use by another bmpload or boardcmd\n";
const std::string SERVED = ": served by another boardsim\n";

struct pc_window : ::testing::Test {
    temp_dir dir;
    std::string window = dir.file("window");
    std::vector<std::string> env = {"BOARD_WINDOW=" + window};

    // The board's side, held by the test: it serves the window but never reads it.
    int board_lock = -1;

    void SetUp() override {
        write_file(window, std::string(WINDOW_SIZE, '\0'));
        chmod(window.c_str(), 0600);
        board_lock = hold_board_lock(window);
        write_file(dir.file("picture.bmp"), bmp_bytes(small_picture()));
    }
    void TearDown() override { close(board_lock); }
};

// Which program holds the PC side: bmpload on a ring that the board never reads,
// or boardcmd waiting for its next line. fills_ring: the holder goes on
// putting until the ring is full, and only then leaves the window as it is.
struct holder {
    const char* name;
    std::vector<std::string> (*argv)(const temp_dir& dir);
    bool fills_ring;
};

const holder HOLDERS[] = {
    {"bmpload",
     [](const temp_dir& dir) {
         return std::vector<std::string>{stage_bin("bmpload"), dir.file("picture.bmp")};
     },
     true},
    {"boardcmd", [](const temp_dir&) { return std::vector<std::string>{stage_bin("boardcmd")}; },
     false},
};

TEST_F(pc_window, a_second_pc_program_is_refused_and_a_killed_holder_leaves_no_lock) {
    for (const holder& h : HOLDERS) {
        int keys[2];
        ASSERT_EQ(pipe2(keys, O_CLOEXEC), 0);
        auto first = std::make_unique<spawned>(h.argv(dir), [&] {
            dup2(keys[0], 0);
            setenv("BOARD_WINDOW", window.c_str(), 1);
        });
        ASSERT_TRUE(eventually([&] {
            return locked(window, PC_LOCK_BYTE) && (!h.fills_ring || file_ring_full(window));
        })) << h.name;
        const std::string before = read_file(window);
        const run_result load =
            run_program({stage_bin("bmpload"), dir.file("picture.bmp")}, "", env);
        const run_result console = run_program({stage_bin("boardcmd")}, "DI 1\nST\n", env);
        EXPECT_EQ(load.status, 1) << h.name;
        EXPECT_EQ(load.err, "bmpload: window " + window + IN_USE) << h.name;
        EXPECT_EQ(console.status, 1) << h.name;
        EXPECT_EQ(console.err, "boardcmd: window " + window + IN_USE) << h.name;
        EXPECT_EQ(console.out, "") << h.name;
        EXPECT_TRUE(read_file(window) == before)
            << h.name << ": the refused one touched the window";
        first.reset(); // kill -9
        close(keys[0]);
        close(keys[1]);
        const run_result next = run_program({stage_bin("boardcmd")}, "!\n", env);
        EXPECT_EQ(next.status, 0) << h.name << ": " << next.err;
    }
}

TEST(board_window, a_second_boardsim_is_refused_and_a_killed_one_leaves_no_lock) {
    temp_dir dir;
    const std::string window = dir.file("window");
    auto first = std::make_unique<spawned>(
        std::vector<std::string>{stage_bin("boardsim"), "--window", window}, [] {});
    ASSERT_TRUE(eventually([&] { return locked(window, BOARD_LOCK_BYTE); }));
    const run_result alone = run_program({stage_bin("boardsim"), "--window", window}, "");
    EXPECT_EQ(alone.status, 1);
    EXPECT_EQ(alone.err, "boardsim: window " + window + SERVED);
    const run_result with_command = run_program(
        {stage_bin("boardsim"), "--window", window, "--", "touch", dir.file("ran")}, "");
    EXPECT_EQ(with_command.status, 1);
    EXPECT_EQ(with_command.err, "boardsim: window " + window + SERVED);
    EXPECT_FALSE(fs::exists(dir.file("ran")));
    first.reset(); // kill -9
    const run_result next =
        run_program({stage_bin("boardsim"), "--window", window, "--", "true"}, "");
    EXPECT_EQ(next.status, 0) << next.err;
}

// The command holds no descriptor of the window that would carry the
// board's lock, and takes the PC side itself.
TEST(board_window, the_command_of_boardsim_holds_no_board_lock_and_locks_as_the_pc) {
    temp_dir dir;
    const std::string window = dir.file("window");
    write_file(dir.file("picture.bmp"), bmp_bytes(small_picture()));
    const run_result run = run_program({stage_bin("boardsim"), "--window", window, "--", "sh", "-c",
                                        "ls -l /proc/$$/fd; exec \"$0\" \"$1\"",
                                        stage_bin("bmpload"), dir.file("picture.bmp")},
                                       "");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.find(window), std::string::npos) << run.out;
    EXPECT_EQ(run.err, "");
}

const std::string UNSERVED = ": not served by any boardsim\n";

// A window that no emulator serves, as a boardsim killed outright leaves it:
// a PC program that must wait for room in it says so at once, instead of
// waiting for ever.
TEST(unserved_window, a_pc_program_that_must_wait_on_it_ends_at_once_in_one_line) {
    struct waiter {
        const char* name;
        std::vector<std::string> (*argv)(const temp_dir& dir);
        std::string input; // more than the ring holds
    };
    std::string lines;
    for (int i = 0; i < 60; ++i)
        lines += "DI 1\n";
    const waiter waiters[] = {
        {"bmpload",
         [](const temp_dir& dir) {
             return std::vector<std::string>{stage_bin("bmpload"), dir.file("picture.bmp")};
         },
         ""},
        {"boardcmd",
         [](const temp_dir&) { return std::vector<std::string>{stage_bin("boardcmd")}; }, lines},
    };
    for (const waiter& w : waiters) {
        temp_dir dir;
        write_file(dir.file("picture.bmp"), bmp_bytes(small_picture()));
        const std::string window = dir.file("window");
        write_file(window, std::string(WINDOW_SIZE, '\0'));
        chmod(window.c_str(), 0600);
        const run_result run = run_program(w.argv(dir), w.input, {"BOARD_WINDOW=" + window});
        EXPECT_EQ(run.status, 1) << w.name;
        EXPECT_EQ(run.err, std::string(w.name) + ": window " + window + UNSERVED);
    }
}

// The value of name in process's environment.
std::string environment_value(pid_t process, const std::string& name) {
    std::istringstream entries(read_file("/proc/" + std::to_string(process) + "/environ"));
    const std::string key = name + "=";
    for (std::string entry; std::getline(entries, entry, '\0');)
        if (entry.rfind(key, 0) == 0)
            return entry.substr(key.size());
    return "";
}

// boardsim killed outright while its command's own child waits for room in
// the ring: that grandchild does not end with the command, and must find
// out by itself that nobody serves the window any more. This test takes the
// orphan in, to see how it ends. The command starts bmpload and never waits
// for it: a shell that waited would take bmpload's status itself when
// bmpload ends before the shell has ended with boardsim.
TEST(unserved_window, a_pc_program_left_by_a_killed_boardsim_ends_in_one_line) {
    temp_dir dir;
    temp_dir runtime;
    write_file(dir.file("picture.bmp"), bmp_bytes(row_picture()));
    const std::string err = dir.file("err");
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    spawned boardsim({stage_bin("boardsim"), "--stall", "1:600000", "--", "sh", "-c",
                      "\"$0\" \"$1\" 2>\"$2\" & exec sleep 600", stage_bin("bmpload"),
                      dir.file("picture.bmp"), err},
                     [&] {
                         const int none = open("/dev/null", O_RDWR);
                         dup2(none, 0);
                         dup2(none, 1);
                         setenv("XDG_RUNTIME_DIR", runtime.path.c_str(), 1);
                     });
    pid_t bmpload = -1;
    ASSERT_TRUE(eventually([&] {
        bmpload = first_child(first_child(boardsim.pid));
        std::error_code unknown;
        return bmpload > 0 &&
               fs::read_symlink("/proc/" + std::to_string(bmpload) + "/exe", unknown).filename() ==
                   "bmpload";
    }));
    // Read again until found: just after the exec the environment may read as empty.
    std::string window;
    ASSERT_TRUE(eventually([&] {
        window = environment_value(bmpload, "BOARD_WINDOW");
        return !window.empty() && file_ring_full(window);
    }));
    kill(boardsim.pid, SIGKILL);
    EXPECT_EQ(boardsim.wait_for_exit(), 128 + SIGKILL);
    int status = 0;
    const bool ended = eventually([&] { return waitpid(bmpload, &status, WNOHANG) == bmpload; });
    if (!ended)
        kill(bmpload, SIGKILL); // the test failed: nothing is left running
    prctl(PR_SET_CHILD_SUBREAPER, 0);
    ASSERT_TRUE(ended);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    // A stall notice may come first on a loaded machine.
    const std::string told = read_file(err);
    EXPECT_GE(told.size(), UNSERVED.size());
    EXPECT_EQ(told.substr(told.rfind('\n', told.size() - 2) + 1),
              "bmpload: window " + window + UNSERVED);
}

} // namespace
