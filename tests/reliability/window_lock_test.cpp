// One PC program and one board per window: while one holds its side, a
// second one is refused in one line before it touches the window, and a
// holder killed outright leaves nothing behind that would refuse the next.
#include "link/window.h"
#include "tests/bmpload/board_run.h"
#include "tests/reliability/test_board.h"
#include "tests/support/process.h"
#include "tests/support/spawned.h"

#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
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

    void SetUp() override {
        write_file(window, std::string(WINDOW_SIZE, '\0'));
        chmod(window.c_str(), 0600);
        write_file(dir.file("picture.bmp"), bmp_bytes(small_picture()));
    }
};

// Which program holds the PC side: bmpload on a ring that no board reads,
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

} // namespace
