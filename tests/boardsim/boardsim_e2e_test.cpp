// boardsim as installed, serving real windows: a test-only PC side
// (ring_writer) or this test process puts the commands.
#include "link/ring.h"
#include "link/window.h"
#include "platform/window_map.h"
#include "tests/support/png_reader.h"
#include "tests/support/process.h"
#include "tests/support/spawned.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace boardtools;

namespace {

using namespace std::string_literals;
namespace fs = std::filesystem;

std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char c : bytes) {
        text += digits[c >> 4];
        text += digits[c & 15];
    }
    return text;
}

run_result boardsim(std::vector<std::string> args, const std::vector<std::string>& env = {}) {
    args.insert(args.begin(), stage_bin("boardsim"));
    return run_program(args, "", env);
}

// boardsim serving the given window for one ring_writer that puts bytes.
run_result serve_bytes(std::vector<std::string> options, const std::string& bytes) {
    options.insert(options.end(), {"--", RING_WRITER, hex(bytes)});
    return boardsim(options);
}

// What a reply ring of a window file that nobody serves any more holds unread.
std::string unread(const std::string& window, std::size_t ring, std::size_t head_at,
                   std::size_t tail_at) {
    const std::string memory = read_file(window);
    std::string bytes;
    for (auto t = static_cast<std::uint8_t>(memory.at(tail_at));
         t != static_cast<std::uint8_t>(memory.at(head_at)); ++t)
        bytes += memory.at(ring + t);
    return bytes;
}

std::string all_byte_values(int times) {
    std::string bytes;
    for (int i = 0; i < times * 256; ++i)
        bytes += static_cast<char>(i);
    return bytes;
}

std::string u16(int value) {
    return {static_cast<char>(value & 0xff), static_cast<char>(value >> 8)};
}

std::string row_packet(int y, int first_x, int last_x, const std::string& runs) {
    return "\xd9" + u16(y) + u16(first_x) + u16(last_x) + runs;
}

const std::string RED = "\xff\x00\x00"s;
const std::string GREEN = "\x00\xff\x00"s;
const std::string BLACK = "\x00\x00\x00"s;
const std::string DARK_BLUE = "\x00\x00\x99"s;

// Three colours, a row of two pixels at y 0 and a row of three at y 1.
const std::string TWO_ROWS = "LUT 1 15,0,0\nLUT 2 0,15,0\nLUT 3 0,0,9\nCX\n" +
                             row_packet(0, 0, 1, "\x81\x01\x02") + row_packet(1, 0, 2, "\x02\x03") +
                             "CA\n";

void expect_two_rows(const std::string& png) {
    const rgb_picture shown = read_png(png);
    ASSERT_EQ(shown.width, 3);
    ASSERT_EQ(shown.height, 2);
    for (int x = 0; x < 3; ++x)
        EXPECT_EQ(shown.pixel(x, 0), DARK_BLUE) << "y 1 belongs at the top, x " << x;
    EXPECT_EQ(shown.pixel(0, 1), RED);
    EXPECT_EQ(shown.pixel(1, 1), GREEN);
    EXPECT_EQ(shown.pixel(2, 1), BLACK);
}

// A pipe whose write end becomes a child's standard output.
struct output_pipe {
    output_pipe() {
        if (pipe2(fds, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
    }
    ~output_pipe() {
        for (int fd : fds)
            if (fd >= 0)
                close(fd);
    }
    output_pipe(const output_pipe&) = delete;
    output_pipe& operator=(const output_pipe&) = delete;

    std::function<void()> as_stdout() {
        return [this] { dup2(fds[1], 1); };
    }
    // Reads one line once the writer's copy in this process is closed, so that
    // a child that dies early gives an end of file rather than a hang.
    std::string read_line() {
        close(fds[1]);
        fds[1] = -1;
        std::string line;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n')
            line += c;
        return line;
    }
    int fds[2] = {-1, -1};
};

TEST(boardsim_record, holds_exactly_the_bytes_put_and_appends) {
    temp_dir dir;
    const std::string bytes = all_byte_values(4);
    for (int run = 0; run < 2; ++run) {
        const run_result result = serve_bytes({"--record", dir.file("r.bin")}, bytes);
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "");
    }
    EXPECT_EQ(read_file(dir.file("r.bin")), bytes + bytes);
}

TEST(boardsim_answers, wait_in_the_reply_rings_as_far_as_they_fit) {
    temp_dir dir;
    const std::string window = dir.file("window");
    const run_result result =
        serve_bytes({"--window", window}, "ST\nBOGUS\nCX\n" + std::string(300, 'r'));
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string status = "ST mode=text display=on rows=0 bytes=3 dropped=0\n";
    EXPECT_EQ(unread(window, OUT_RING, OUT_HEAD, OUT_TAIL),
              status + std::string(RING_SIZE - 1 - status.size(), 'r'));
    EXPECT_EQ(unread(window, ERR_RING, ERR_HEAD, ERR_TAIL), "ERR unknown command: BOGUS\n");
}

struct status_case {
    std::vector<std::string> command;
    int status;
    std::string err;
};

struct command_status_test : ::testing::TestWithParam<status_case> {};

TEST_P(command_status_test, is_passed_on) {
    std::vector<std::string> args = {"--"};
    args.insert(args.end(), GetParam().command.begin(), GetParam().command.end());
    const run_result result = boardsim(args);
    EXPECT_EQ(result.status, GetParam().status);
    EXPECT_EQ(result.err, GetParam().err);
}

INSTANTIATE_TEST_SUITE_P(
    commands, command_status_test,
    ::testing::Values(status_case{{"true"}, 0, ""}, status_case{{"sh", "-c", "exit 3"}, 3, ""},
                      status_case{{"sh", "-c", "kill -KILL $$"}, 128 + SIGKILL, ""},
                      status_case{{"/nonexistent/tool"},
                                  127,
                                  "boardsim: cannot run /nonexistent/tool: No such file or "
                                  "directory\n"}));

TEST(boardsim_private_window, is_made_for_the_command_alone_and_removed_after) {
    temp_dir runtime;
    const run_result result = boardsim(
        {"--", "sh", "-c", "printf '%s\\n' \"$BOARD_WINDOW\"; stat -c %a:%s \"$BOARD_WINDOW\""},
        {"XDG_RUNTIME_DIR=" + runtime.path});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    const std::string window = result.out.substr(0, result.out.find('\n'));
    EXPECT_EQ(window.rfind(runtime.path + "/boardsim-", 0), 0u) << window;
    EXPECT_EQ(result.out, window + "\n600:774\n");
    EXPECT_FALSE(fs::exists(window));
    EXPECT_TRUE(fs::is_empty(runtime.path)) << "the window's folder is left behind";
}

TEST(boardsim_window, a_missing_one_is_created_with_mode_0600_and_kept) {
    temp_dir dir;
    const std::string window = dir.file("new");
    const run_result result = boardsim({"--window", window, "--", "true"});
    ASSERT_EQ(result.status, 0) << result.err;
    struct stat st {};
    ASSERT_EQ(lstat(window.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_size, static_cast<off_t>(WINDOW_SIZE));
}

void make_file(const std::string& path, std::size_t size, mode_t mode) {
    write_file(path, std::string(size, '\0'));
    chmod(path.c_str(), mode);
}

struct unsafe_window {
    const char* what;
    void (*make)(const temp_dir& dir, const std::string& path);
};

void PrintTo(const unsafe_window& w, std::ostream* os) {
    *os << w.what;
}

struct unsafe_window_test : ::testing::TestWithParam<unsafe_window> {};

TEST_P(unsafe_window_test, is_refused_in_one_line_before_the_command_runs) {
    temp_dir dir;
    const std::string window = dir.file("window");
    GetParam().make(dir, window);
    const run_result result = boardsim({"--window", window, "--", "touch", dir.file("ran")});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err.rfind("boardsim: window " + window + ": ", 0), 0u) << result.err;
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
    EXPECT_FALSE(fs::exists(dir.file("ran")));
}

INSTANTIATE_TEST_SUITE_P(
    windows, unsafe_window_test,
    ::testing::Values(unsafe_window{"symlink",
                                    [](const temp_dir& dir, const std::string& path) {
                                        make_file(dir.file("real"), WINDOW_SIZE, 0600);
                                        fs::create_symlink(dir.file("real"), path);
                                    }},
                      unsafe_window{"fifo",
                                    [](const temp_dir&, const std::string& path) {
                                        mkfifo(path.c_str(), 0600);
                                    }},
                      unsafe_window{"group writable",
                                    [](const temp_dir&, const std::string& path) {
                                        make_file(path, WINDOW_SIZE, 0620);
                                    }},
                      unsafe_window{"short", [](const temp_dir&, const std::string& path) {
                                        make_file(path, WINDOW_SIZE - 1, 0600);
                                    }}));

TEST(boardsim_png, shows_what_the_packets_wrote_with_row_0_at_the_bottom) {
    temp_dir dir;
    const run_result result = serve_bytes({"--png", dir.file("board.png")}, TWO_ROWS + "DI 1\n");
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    expect_two_rows(dir.file("board.png"));
}

TEST(boardsim_png, is_not_written_when_nothing_was_drawn_and_says_so_only_when_tracing) {
    temp_dir dir;
    const std::string png = dir.file("board.png");
    const run_result quiet = boardsim({"--png", png, "--", "true"});
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.err, "");
    const run_result traced = boardsim({"--trace", "--png", png, "--", "true"});
    EXPECT_EQ(traced.status, 0);
    EXPECT_NE(traced.err.find("boardsim: png " + png + ": nothing drawn"), std::string::npos)
        << traced.err;
    EXPECT_FALSE(fs::exists(png));
}

struct signal_test : ::testing::TestWithParam<int> {};

TEST_P(signal_test, sent_to_boardsim_is_passed_on_to_the_command) {
    output_pipe out;
    spawned run({stage_bin("boardsim"), "--", "sh", "-c", "echo \"$BOARD_WINDOW\"; exec sleep 30"},
                out.as_stdout());
    const std::string window = out.read_line();
    ASSERT_TRUE(fs::exists(window)) << window;
    kill(run.pid, GetParam());
    EXPECT_EQ(run.wait_for_exit(), 128 + GetParam());
    EXPECT_FALSE(fs::exists(window));
    EXPECT_FALSE(fs::exists(fs::path(window).parent_path()));
}

// The PC side played by this process on a window that a standalone boardsim serves.
volatile std::uint8_t* map_when_served(const std::string& path) {
    const auto deadline = std::chrono::steady_clock::now() + HANG_GUARD;
    std::string reason;
    volatile std::uint8_t* base = nullptr;
    while ((base = map_window(path, false, reason)) == nullptr &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return base;
}

std::string await_out_line(pc_link& link) {
    const auto deadline = std::chrono::steady_clock::now() + HANG_GUARD;
    std::string line;
    while ((line.empty() || line.back() != '\n') && std::chrono::steady_clock::now() < deadline) {
        const int byte = link_get_out(link);
        if (byte == LINK_EMPTY)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        else
            line += static_cast<char>(byte);
    }
    return line;
}

TEST_P(signal_test, ends_a_standalone_boardsim_with_the_picture_written) {
    temp_dir dir;
    const std::string window = dir.file("window");
    const std::string png = dir.file("board.png");
    spawned run({stage_bin("boardsim"), "--window", window, "--png", png}, [] {});
    volatile std::uint8_t* base = map_when_served(window);
    ASSERT_NE(base, nullptr);
    pc_link link(boardtools::window(window_bytes(base)), put_policy::waiting, "test");
    link_put_bytes(link, static_cast<std::uint16_t>(TWO_ROWS.size()),
                   reinterpret_cast<const std::uint8_t*>(TWO_ROWS.data()));
    link_put_string(link, "ST\n");
    EXPECT_EQ(await_out_line(link).rfind("ST mode=text display=on rows=2 ", 0), 0u);
    munmap(const_cast<std::uint8_t*>(base), WINDOW_SIZE);
    kill(run.pid, GetParam());
    EXPECT_EQ(run.wait_for_exit(), 0);
    expect_two_rows(png);
}

INSTANTIATE_TEST_SUITE_P(signals, signal_test, ::testing::Values(SIGTERM, SIGINT));

struct pacing_test : ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(pacing_test, still_delivers_every_byte_exactly) {
    temp_dir dir;
    std::vector<std::string> options = GetParam();
    options.insert(options.end(), {"--record", dir.file("r.bin")});
    const std::string bytes = all_byte_values(8);
    const run_result result = serve_bytes(options, bytes);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(read_file(dir.file("r.bin")), bytes);
}

INSTANTIATE_TEST_SUITE_P(paces, pacing_test,
                         ::testing::Values(std::vector<std::string>{"--rate", "40000"},
                                           std::vector<std::string>{"--stall", "300:20"},
                                           std::vector<std::string>{"--rate", "100000", "--stall",
                                                                    "100:5"}));

struct bad_options_test : ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(bad_options_test, give_usage_on_stderr_and_status_2) {
    const run_result result = boardsim(GetParam());
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err.rfind("boardsim: ", 0), 0u) << result.err;
    EXPECT_NE(result.err.find("usage: boardsim"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(options, bad_options_test,
                         ::testing::Values(std::vector<std::string>{"--bogus"},
                                           std::vector<std::string>{"stray"},
                                           std::vector<std::string>{"--"},
                                           std::vector<std::string>{"--window"},
                                           std::vector<std::string>{"--png", ""},
                                           std::vector<std::string>{"--rate", "0"},
                                           std::vector<std::string>{"--rate", "12x"},
                                           std::vector<std::string>{"--stall", "5"},
                                           std::vector<std::string>{"--stall", "0:5"},
                                           std::vector<std::string>{"--stall", "5:"}));

TEST(boardsim_help, prints_usage_on_stdout) {
    const run_result result = boardsim({"--help"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out.rfind("usage: boardsim", 0), 0u);
    EXPECT_EQ(result.err, "");
}

TEST(boardsim_record, that_cannot_be_opened_fails_in_one_line) {
    const run_result result = boardsim({"--record", "/nonexistent/r.bin", "--", "true"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "boardsim: record /nonexistent/r.bin: No such file or directory\n");
}

} // namespace
