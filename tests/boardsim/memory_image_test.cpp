// boardsim serving the window inside a PC's memory image (--memory), as an
// emulator's guest RAM file holds it: this test process is the PC, reaching
// the same window page at the board's address.
#include "ground/window_layout.h"
#include "link/ring.h"
#include "platform/linux/memory_image.h"
#include "platform/linux/window_map.h"
#include "tests/boardsim/boardsim_run.h"

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace boardtools;

namespace {

namespace fs = std::filesystem;

// One megabyte, as the guest's low memory: every byte a pattern, apart from
// the window, which starts zero as the BIOS leaves it.
constexpr std::size_t IMAGE_SIZE = 0x100000;

// The window's address as boardsim's messages write it.
const std::string ADDRESS = [] {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", unsigned{REAL_BOARD_ADDRESS});
    return std::string(text);
}();

std::string image_bytes(std::size_t size = IMAGE_SIZE) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(i * 7 + 3);
    std::fill_n(bytes.begin() + REAL_BOARD_ADDRESS,
                std::min<std::size_t>(WINDOW_SIZE, size - REAL_BOARD_ADDRESS), '\0');
    return bytes;
}

void make_image(const std::string& path, const std::string& bytes, mode_t mode = 0600) {
    write_file(path, bytes);
    chmod(path.c_str(), mode);
}

// The window in image as the PC reaches it, once board has said that it serves it.
bool reach(const started_boardsim& board, const std::string& image, window_bytes& bytes) {
    if (!eventually([&] {
            const std::string said = board.err();
            return !said.empty() && said.back() == '\n';
        }))
        return false;
    const result<mapped_window> reached = map_memory_image(image, window_side::pc);
    if (reached)
        bytes = window_bytes(reached.value().base);
    return static_cast<bool>(reached);
}

// The image's bytes outside the window, which nobody but the guest may change.
std::string outside_window(const std::string& bytes) {
    return bytes.substr(0, REAL_BOARD_ADDRESS) + bytes.substr(REAL_BOARD_ADDRESS + WINDOW_SIZE);
}

TEST(boardsim_memory_image, serves_the_window_at_the_board_address_and_touches_no_other_byte) {
    temp_dir dir;
    const std::string image = dir.file("guest-ram");
    const std::string before = image_bytes();
    make_image(image, before);
    started_boardsim board(dir, {"--memory", image});
    window_bytes bytes;
    ASSERT_TRUE(reach(board, image, bytes));
    pc_link link(bytes, put_policy::waiting, "test");
    link_put_string(link, "ST\n");
    EXPECT_EQ(await_line(link, link_get_out).rfind("ST mode=text ", 0), 0u);
    link_put_string(link, "nonsense\n");
    EXPECT_EQ(await_line(link, link_get_err).rfind("ERR ", 0), 0u);
    const pid_t pid = board.pid;
    kill(pid, SIGTERM);
    EXPECT_EQ(board.wait_for_exit(), 0);
    EXPECT_EQ(board.err(), "boardsim: serving window " + image + " at " + ADDRESS +
                               "; stop with kill " + std::to_string(pid) + "\n");

    const std::string after = read_file(image);
    ASSERT_EQ(after.size(), IMAGE_SIZE) << "the image was resized";
    EXPECT_TRUE(outside_window(after) == outside_window(before))
        << "a byte outside the window changed";
    EXPECT_EQ(static_cast<std::uint8_t>(after[REAL_BOARD_ADDRESS + CMD_TAIL]), 12u)
        << "every command byte was read";
    EXPECT_EQ(after.substr(REAL_BOARD_ADDRESS, 12), "ST\nnonsense\n");
}

// A second board on the same image is refused; a command run beside the
// image is not told of it, since a PC program would take it for a window file.
TEST(boardsim_memory_image, takes_the_board_side_alone_and_keeps_board_window_off_it) {
    temp_dir dir;
    const std::string image = dir.file("guest-ram");
    make_image(image, image_bytes());
    started_boardsim first(dir, {"--memory", image});
    window_bytes bytes;
    ASSERT_TRUE(reach(first, image, bytes));
    const run_result second = run_program({stage_bin("boardsim"), "--memory", image}, "");
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(second.err, "boardsim: memory image " + image + ": served by another boardsim\n");
    kill(first.pid, SIGTERM);
    EXPECT_EQ(first.wait_for_exit(), 0);

    const run_result command = run_program({stage_bin("boardsim"), "--memory", image, "--", "sh",
                                            "-c", "printf %s \"${BOARD_WINDOW-unset}\""},
                                           "", {"BOARD_WINDOW="});
    EXPECT_EQ(command.status, 0) << command.err;
    EXPECT_EQ(command.out, "unset");
}

// The guest's memory cut short under the window: inside the window's page,
// which raises no fault (the bytes past the end read as zeros and keep no
// write), or below it, which faults. Either is told as a window file's cut.
TEST(boardsim_memory_image, cut_short_under_the_window_is_told_in_one_line) {
    for (const off_t cut : {off_t{REAL_BOARD_ADDRESS + 100}, off_t{REAL_BOARD_ADDRESS}}) {
        temp_dir dir;
        const std::string image = dir.file("guest-ram");
        make_image(image, image_bytes());
        started_boardsim board(dir, {"--memory", image});
        window_bytes bytes;
        ASSERT_TRUE(reach(board, image, bytes));
        const std::string serving = board.err();
        ASSERT_EQ(truncate(image.c_str(), cut), 0);
        EXPECT_EQ(board.wait_for_exit(), 1) << cut;
        EXPECT_EQ(board.err(),
                  serving + "boardsim: window " + image + ": changed size while in use\n")
            << cut;
    }
}

struct unsafe_image {
    const char* what;
    void (*make)(const temp_dir& dir, const std::string& path);
    std::string reason;
};

void PrintTo(const unsafe_image& c, std::ostream* os) {
    *os << c.what;
}

struct unsafe_image_test : ::testing::TestWithParam<unsafe_image> {};

// Nothing is made, resized or written: whatever stands at the path is as it was.
TEST_P(unsafe_image_test, is_refused_in_one_line_and_left_as_it_is) {
    temp_dir dir;
    const std::string image = dir.file("guest-ram");
    GetParam().make(dir, image);
    const bool existed = fs::exists(fs::symlink_status(image));
    const std::string before = existed && fs::is_regular_file(image) ? read_file(image) : "";
    const run_result result =
        run_program({stage_bin("boardsim"), "--memory", image, "--", "touch", dir.file("ran")}, "");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "boardsim: memory image " + image + ": " + GetParam().reason + "\n");
    EXPECT_FALSE(fs::exists(dir.file("ran")));
    EXPECT_EQ(fs::exists(fs::symlink_status(image)), existed);
    if (existed && fs::is_regular_file(image)) {
        EXPECT_TRUE(read_file(image) == before);
    }
}

INSTANTIATE_TEST_SUITE_P(
    images, unsafe_image_test,
    ::testing::Values(unsafe_image{"missing", [](const temp_dir&, const std::string&) {},
                                   "No such file or directory"},
                      unsafe_image{"ending_inside_the_window",
                                   [](const temp_dir&, const std::string& path) {
                                       make_image(
                                           path, image_bytes(REAL_BOARD_ADDRESS + WINDOW_SIZE - 1));
                                   },
                                   "too short to hold the window at " + ADDRESS},
                      unsafe_image{"group_writable",
                                   [](const temp_dir&, const std::string& path) {
                                       make_image(path, image_bytes(), 0660);
                                   },
                                   "writable by group or others"},
                      unsafe_image{"symlink",
                                   [](const temp_dir& dir, const std::string& path) {
                                       make_image(dir.file("real"), image_bytes());
                                       fs::create_symlink(dir.file("real"), path);
                                   },
                                   "a symbolic link"}),
    [](const auto& info) { return std::string(info.param.what); });

} // namespace
