// boardsim as installed, serving real windows: a test-only PC side
// (ring_writer) or this test process puts the commands.
#include "ground/window_layout.h"
#include "link/ring.h"
#include "platform/linux/window_map.h"
#include "tests/support/case_name.h"
#include "tests/support/png_reader.h"
#include "tests/support/process.h"
#include "tests/support/spawned.h"
#include "tools_version.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <gtest/gtest.h>
#include <optional>
#include <poll.h>
#include <pty.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <utmp.h>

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
    std::string packet = "\xd9";
    return packet + u16(y) + u16(first_x) + u16(last_x) + runs;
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
    std::function<void()> as_stderr() {
        return [this] { dup2(fds[1], 2); };
    }
    // Reads one line once the writer's copy in this process is closed, so that
    // a child that dies early gives an end of file rather than a hang; a child
    // that stays silent gives what it wrote before the hang guard ran out.
    std::string read_line() {
        close(fds[1]);
        fds[1] = -1;
        std::string line;
        char c;
        while (readable() && read(fds[0], &c, 1) == 1 && c != '\n')
            line += c;
        return line;
    }
    // All that is left once every writer has closed the pipe.
    std::string read_rest() {
        std::string rest;
        char c;
        while (readable() && read(fds[0], &c, 1) == 1)
            rest += c;
        return rest;
    }
    bool readable() {
        pollfd ready{fds[0], POLLIN, 0};
        const auto guard = std::chrono::duration_cast<std::chrono::milliseconds>(HANG_GUARD);
        return poll(&ready, 1, static_cast<int>(guard.count())) == 1;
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
    const std::string status = "ST mode=text display=on rows=0 bytes=3 dropped=0 outside=0\n";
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
    EXPECT_EQ(result.out, window + "\n600:" + std::to_string(WINDOW_FILE_SIZE) + "\n");
    EXPECT_FALSE(fs::exists(window));
    EXPECT_TRUE(fs::is_empty(runtime.path)) << "the window's folder is left behind";
}

// Without room for the frame, the run ends in one line naming it, with its
// private window removed, before the command starts.
TEST(boardsim_private_window, is_removed_when_the_frame_memory_cannot_be_had) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer needs more address space than the limit leaves";
#endif
    temp_dir runtime;
    // Room for the program, not for its 16 MB frame besides.
    const run_result result = run_program(
        {"/bin/sh", "-c", "ulimit -v 16000 && exec \"$0\" -- true", stage_bin("boardsim")}, "",
        {"XDG_RUNTIME_DIR=" + runtime.path});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "boardsim: frame memory: Cannot allocate memory\n");
    EXPECT_TRUE(fs::is_empty(runtime.path)) << "the window's folder is left behind";
}

TEST(boardsim_window, given_as_a_relative_path_reaches_the_command_as_an_absolute_one) {
    temp_dir dir;
    const run_result result = run_program(
        {"/bin/sh", "-c",
         "cd \"$1\" && exec \"$2\" --window w -- sh -c 'cd / && printf %s \"$BOARD_WINDOW\"'", "sh",
         dir.path, stage_bin("boardsim")},
        "");
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, (fs::canonical(dir.path) / "w").string());
}

// A file system whose every block is taken, in a mount namespace of the test's own.
TEST(boardsim_window, made_on_a_full_file_system_gives_the_systems_reason) {
    if (run_program({"/usr/bin/unshare", "--user", "--map-root-user", "--mount", "true"}, "")
            .status != 0)
        GTEST_SKIP() << "needs unshare and user namespaces to mount a file system of its own";
    temp_dir dir;
    const std::string full = dir.file("full");
    fs::create_directory(full);
    const run_result result = run_program(
        {"/usr/bin/unshare", "--user", "--map-root-user", "--mount", "sh", "-c",
         "mount -t tmpfs -o size=16k tmpfs \"$1\" && cat /dev/zero >\"$1/fill\" 2>/dev/null; "
         "exec \"$2\" --window \"$1/window\" -- \"$3\" \"$4\"",
         "sh", full, stage_bin("boardsim"), RING_WRITER, hex("ST\n")},
        "");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "boardsim: window " + full + "/window: No space left on device\n");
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
    EXPECT_EQ(st.st_size, static_cast<off_t>(WINDOW_FILE_SIZE));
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
                      unsafe_window{"short",
                                    [](const temp_dir&, const std::string& path) {
                                        make_file(path, WINDOW_SIZE - 1, 0600);
                                    }}),
    by_what{});

TEST(boardsim_png, shows_what_the_packets_wrote_with_row_0_at_the_bottom) {
    temp_dir dir;
    const run_result result = serve_bytes({"--png", dir.file("board.png")}, TWO_ROWS + "DI 1\n");
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    expect_two_rows(dir.file("board.png"));
}

// Nothing loaded: nothing said unless tracing. A load without rows: its
// "DI 1" finds nothing to show, and that is said once, for the file may
// still hold an earlier picture.
TEST(boardsim_png, is_not_written_when_nothing_was_drawn_and_says_so_after_a_load) {
    temp_dir dir;
    const std::string png = dir.file("board.png");
    const run_result quiet = boardsim({"--png", png, "--", "true"});
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.err, "");
    const run_result no_rows =
        serve_bytes({"--png", png}, "LUT 1 1,1,1\nDI 0\nCX\nCA\nDI 1\nDI 1\n");
    EXPECT_EQ(no_rows.status, 0);
    EXPECT_EQ(no_rows.err, "boardsim: png " + png + ": nothing drawn, no picture written\n");
    const run_result traced = boardsim({"--trace", "--png", png, "--", "true"});
    EXPECT_EQ(traced.status, 0);
    EXPECT_NE(traced.err.find("boardsim: png " + png + ": nothing drawn"), std::string::npos)
        << traced.err;
    EXPECT_FALSE(fs::exists(png));
}

// Standard output would be left empty: that is said, load or not.
TEST(boardsim_png, to_standard_output_with_nothing_drawn_says_so) {
    const run_result result = boardsim({"--png", "-", "--", "true"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "boardsim: png -: nothing drawn, no picture written\n");
}

// Sixteen colours and rows of them at random: a picture that compresses badly.
std::string noisy_rows(int rows) {
    std::string bytes;
    for (int i = 0; i < 16; ++i)
        bytes += "LUT " + std::to_string(i) + " " + std::to_string(i) + "," +
                 std::to_string(15 - i) + "," + std::to_string(i * 7 % 16) + "\n";
    bytes += "CX\n";
    std::uint32_t noise = 12345;
    constexpr int WIDTH = 1024;
    constexpr int RUN = 128;
    for (int y = 0; y < rows; ++y) {
        std::string runs;
        for (int x = 0; x < WIDTH; x += RUN) {
            runs += static_cast<char>(0x7f + RUN);
            for (int i = 0; i < RUN; ++i) {
                noise = noise * 1103515245 + 12345;
                runs += static_cast<char>(noise >> 28);
            }
        }
        bytes += row_packet(y, 0, WIDTH - 1, runs);
    }
    return bytes + "CA\nDI 1\n";
}

// A picture that the file system will not take whole leaves the earlier one
// as it was, and nothing beside it.
TEST(boardsim_png, that_cannot_be_written_whole_leaves_the_earlier_picture) {
    temp_dir dir;
    const std::string png = dir.file("board.png");
    ASSERT_EQ(serve_bytes({"--png", png}, TWO_ROWS + "DI 1\n").status, 0);
    constexpr rlim_t FILE_SIZE_LIMIT = 4096; // above the window's size, below the picture's
    spawned run({stage_bin("boardsim"), "--png", png, "--", RING_WRITER, hex(noisy_rows(16))}, [&] {
        const rlimit small{FILE_SIZE_LIMIT, FILE_SIZE_LIMIT};
        setrlimit(RLIMIT_FSIZE, &small);
        signal(SIGXFSZ, SIG_IGN); // a write past the limit fails instead
        const int err = open(dir.file("err").c_str(), O_WRONLY | O_CREAT, 0600);
        dup2(err, 2);
    });
    EXPECT_EQ(run.wait_for_exit(), 1);
    EXPECT_EQ(read_file(dir.file("err")), "boardsim: png " + png + ": File too large\n");
    expect_two_rows(png);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"board.png", "err"}));
}

// Standard output carries the picture alone: the command's output, the
// trace and the stats go to the error stream, and a "DI 1" writes nothing.
TEST(boardsim_png, to_standard_output_is_one_picture_at_exit) {
    temp_dir dir;
    const std::string command =
        "echo from the command; exec " RING_WRITER " " + hex(TWO_ROWS + "DI 1\n");
    const run_result result =
        boardsim({"--png", "-", "--trace", "--stats", "--", "sh", "-c", command});
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string signature = "\x89PNG\r\n\x1a\n";
    EXPECT_EQ(result.out.rfind(signature, 0), 0u);
    EXPECT_EQ(result.out.find(signature, 1), std::string::npos) << "more than one picture";
    write_file(dir.file("out.png"), result.out);
    expect_two_rows(dir.file("out.png"));
    for (const char* line : {"from the command\n", "boardsim: stats: ", "boardsim: png - 3x2\n"})
        EXPECT_NE(result.err.find(line), std::string::npos) << line << " in " << result.err;
}

TEST(boardsim_png, to_standard_output_is_refused_on_a_terminal) {
    int master = -1;
    int slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    temp_dir dir;
    const std::string err = dir.file("err");
    spawned run({stage_bin("boardsim"), "--png", "-", "--", "touch", dir.file("ran")}, [&] {
        dup2(slave, STDOUT_FILENO);
        const int file = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(file, STDERR_FILENO);
    });
    close(slave);
    EXPECT_EQ(run.wait_for_exit(), 2);
    close(master);
    EXPECT_EQ(read_file(err),
              "boardsim: --png - needs standard output to be a file or a pipe, not a terminal\n"
              "usage: boardsim [OPTIONS] [-- COMMAND [ARGS...]]; boardsim --help tells more\n");
    EXPECT_FALSE(fs::exists(dir.file("ran")));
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
mapped_window map_when_served(const std::string& path) {
    const auto deadline = std::chrono::steady_clock::now() + HANG_GUARD;
    for (;;) {
        const result<mapped_window> reached = map_window(path, window_side::pc);
        if (reached || std::chrono::steady_clock::now() >= deadline)
            return reached ? reached.value() : mapped_window{};
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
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
    const mapped_window mapped = map_when_served(window);
    volatile std::uint8_t* base = mapped.base;
    ASSERT_NE(base, nullptr);
    pc_link link(window_bytes(base, mapped.bell.publisher()), put_policy::waiting, "test");
    link_put_bytes(link, static_cast<std::uint16_t>(TWO_ROWS.size()),
                   reinterpret_cast<const std::uint8_t*>(TWO_ROWS.data()));
    link_put_string(link, "ST\n");
    EXPECT_EQ(await_out_line(link).rfind("ST mode=text display=on rows=2 ", 0), 0u);
    munmap(const_cast<std::uint8_t*>(base), WINDOW_SIZE);
    kill(run.pid, GetParam());
    EXPECT_EQ(run.wait_for_exit(), 0);
    expect_two_rows(png);
}

// The command has put its bytes and ended, but the board stalls before the
// last of them: a stop signal ends the drain at once, and the picture of what
// was read is still written.
TEST_P(signal_test, ends_the_drain_after_the_command_with_the_picture_written) {
    temp_dir dir;
    const std::string png = dir.file("board.png");
    const std::string stall = std::to_string(TWO_ROWS.size()) + ":600000";
    spawned run({stage_bin("boardsim"), "--trace", "--stall", stall, "--png", png, "--",
                 RING_WRITER, hex(TWO_ROWS + "ST\n")},
                [&] {
                    const int err = open(dir.file("err").c_str(), O_WRONLY | O_CREAT, 0600);
                    dup2(err, 2);
                });
    ASSERT_TRUE(eventually([&] {
        return read_file(dir.file("err")).find("boardsim: CA ends binary mode\n") !=
                   std::string::npos &&
               first_child(run.pid) < 0;
    }));
    kill(run.pid, GetParam());
    EXPECT_EQ(run.wait_for_exit(), 0);
    expect_two_rows(png);
}

INSTANTIATE_TEST_SUITE_P(signals, signal_test, ::testing::Values(SIGTERM, SIGINT, SIGQUIT, SIGPIPE),
                         by_signal);

// A stop signal given up on a stalled board (after the PC program's stall
// notice) ends bmpload at once, and boardsim with it: the drain that follows
// does not wait out the stall.
TEST(boardsim_signal, given_on_a_stalled_board_ends_the_drain_too) {
    temp_dir dir;
    spawned run({stage_bin("boardsim"), "--stall", "1000:600000", "--", stage_bin("bmpload"),
                 SOURCE_DIR "/examples/sample.bmp"},
                [&] {
                    const int null = open("/dev/null", O_RDONLY);
                    dup2(null, 0);
                    const int err = open(dir.file("err").c_str(), O_WRONLY | O_CREAT, 0600);
                    dup2(err, 2);
                });
    ASSERT_TRUE(eventually([&] {
        return read_file(dir.file("err")).find("(Ctrl-C to give up)") != std::string::npos;
    }));
    kill(run.pid, SIGTERM);
    EXPECT_EQ(run.wait_for_exit(), 128 + SIGTERM);
}

// True while process sits in an open: boardsim opening a record that is a named pipe.
bool opening(pid_t process) {
    const std::string call = std::to_string(SYS_openat) + " ";
    return read_file("/proc/" + std::to_string(process) + "/syscall").rfind(call, 0) == 0;
}

struct set_up_signal_test : ::testing::TestWithParam<int> {};

// A record that is a named pipe nobody reads holds the set-up in its open:
// a stop signal still ends boardsim, quietly, its private window removed.
TEST_P(set_up_signal_test, ends_boardsim_while_an_output_is_opened) {
    temp_dir dir;
    temp_dir runtime;
    const std::string record = dir.file("record");
    ASSERT_EQ(mkfifo(record.c_str(), 0600), 0);
    spawned run({stage_bin("boardsim"), "--record", record, "--", "touch", dir.file("ran")}, [&] {
        setenv("XDG_RUNTIME_DIR", runtime.path.c_str(), 1);
        const int err = open(dir.file("err").c_str(), O_WRONLY | O_CREAT, 0600);
        dup2(err, 2);
    });
    ASSERT_TRUE(eventually([&] { return opening(run.pid); }));
    kill(run.pid, GetParam());
    EXPECT_EQ(run.wait_for_exit(), 128 + GetParam());
    EXPECT_EQ(read_file(dir.file("err")), "");
    EXPECT_FALSE(fs::exists(dir.file("ran")));
    EXPECT_TRUE(fs::is_empty(runtime.path)) << "the private window is left behind";
}

INSTANTIATE_TEST_SUITE_P(signals, set_up_signal_test, ::testing::Values(SIGTERM, SIGINT),
                         by_signal);

// The read end of a pipe or a named pipe, held by this process and read only
// when the test asks; the pipe is one page big, so that a picture fills it.
struct held_reader {
    explicit held_reader(int read_end) : fd(read_end) { fcntl(fd, F_SETPIPE_SZ, 4096); }
    ~held_reader() { close(fd); }
    held_reader(const held_reader&) = delete;
    held_reader& operator=(const held_reader&) = delete;
    // One picture on a named pipe: its bytes, from the first until its
    // writer closes the pipe.
    std::string read_picture() const {
        std::string bytes;
        char chunk[4096];
        const auto until = std::chrono::steady_clock::now() + HANG_GUARD;
        while (std::chrono::steady_clock::now() < until) {
            const ssize_t n = read(fd, chunk, sizeof chunk);
            if (n > 0)
                bytes.append(chunk, static_cast<std::size_t>(n));
            else if (n == 0 && !bytes.empty())
                break;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return bytes;
    }

    int fd;
};

// Whether a thread of process sleeps until a pipe's reader makes room: in
// the pipe's write, or in a poll (as boardsim's outputs wait, and nothing
// else of it).
bool waits_on_its_reader(pid_t process) {
    std::error_code gone;
    for (const auto& task :
         fs::directory_iterator("/proc/" + std::to_string(process) + "/task", gone)) {
        const std::string where = read_file(task.path() / "wchan");
        if (where.find("pipe_write") != std::string::npos ||
            where.find("poll") != std::string::npos)
            return true;
    }
    return false;
}

// A named pipe at path whose reader is this process: writers open it at once.
int held_named_pipe(const std::string& path) {
    if (mkfifo(path.c_str(), 0600) != 0)
        throw std::runtime_error("mkfifo failed");
    return open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

int stderr_to(const std::string& path) {
    const int err = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    return dup2(err, 2);
}

const std::string INTERRUPTED = ": write interrupted by a stop signal, not completed\n";

// Where a picture goes that its reader does not take: a pipe as standard
// output, written at exit, or a named pipe, written at "DI 1".
enum class picture_pipe { standard_output, named };

struct blocked_picture_test : ::testing::TestWithParam<std::tuple<picture_pipe, int>> {};

// The command has ended and boardsim waits in the picture's write: a stop
// signal ends it, the failure told in one line, the status 1.
TEST_P(blocked_picture_test, ends_on_a_stop_signal) {
    const auto [where, signal] = GetParam();
    temp_dir dir;
    int ends[2] = {-1, -1};
    std::string png = "-";
    if (where == picture_pipe::named) {
        png = dir.file("fifo");
        ends[0] = held_named_pipe(png);
    } else {
        ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    }
    const held_reader reader(ends[0]);
    spawned run({stage_bin("boardsim"), "--png", png, "--", RING_WRITER, hex(noisy_rows(16))}, [&] {
        if (ends[1] >= 0)
            dup2(ends[1], 1);
        stderr_to(dir.file("err"));
    });
    if (ends[1] >= 0)
        close(ends[1]);
    ASSERT_TRUE(
        eventually([&] { return waits_on_its_reader(run.pid) && first_child(run.pid) < 0; }));
    kill(run.pid, signal);
    EXPECT_EQ(run.wait_for_exit(), 1);
    EXPECT_EQ(read_file(dir.file("err")), "boardsim: png " + png + INTERRUPTED);
}

INSTANTIATE_TEST_SUITE_P(
    pipes, blocked_picture_test,
    ::testing::Combine(::testing::Values(picture_pipe::standard_output, picture_pipe::named),
                       ::testing::Values(SIGTERM, SIGINT, SIGHUP)),
    [](const ::testing::TestParamInfo<std::tuple<picture_pipe, int>>& info) {
        const char* where =
            std::get<0>(info.param) == picture_pipe::named ? "named_pipe" : "standard_output";
        return std::string(where) + "_" + sigabbrev_np(std::get<1>(info.param));
    });

struct blocked_record_test : ::testing::TestWithParam<bool> {};

// More than the pipe holds: the board writes its record out, as it goes
// quiet or at the end, and waits in that write. A stop signal ends it,
// whether it ends the serving (boardsim alone) or goes on to the command.
TEST_P(blocked_record_test, into_a_named_pipe_ends_on_a_stop_signal) {
    const bool alone = GetParam();
    temp_dir dir;
    const std::string record = dir.file("fifo");
    const held_reader reader(held_named_pipe(record));
    const std::string window = dir.file("window");
    const std::string flood = hex("CX\n" + std::string(10000, 'r') + "CA\n");
    std::vector<std::string> args = {stage_bin("boardsim"), "--record", record};
    if (alone)
        args.insert(args.end(), {"--window", window});
    else
        args.insert(args.end(),
                    {"--", "sh", "-c", "\"$0\" \"$1\" && exec sleep 600", RING_WRITER, flood});
    spawned run(args, [&] {
        setsid(); // no terminal, so that its start line offers kill alone
        stderr_to(dir.file("err"));
    });
    std::string said;
    std::optional<spawned> writer;
    if (alone) {
        said = "boardsim: serving window " + window + "; stop with kill " +
               std::to_string(run.pid) + "\n";
        ASSERT_TRUE(eventually([&] { return read_file(dir.file("err")) == said; }));
        writer.emplace(std::vector<std::string>{RING_WRITER, flood},
                       [&] { setenv("BOARD_WINDOW", window.c_str(), 1); });
    }
    ASSERT_TRUE(eventually([&] { return waits_on_its_reader(run.pid); }));
    kill(run.pid, SIGTERM);
    EXPECT_EQ(run.wait_for_exit(), alone ? 1 : 128 + SIGTERM);
    EXPECT_EQ(read_file(dir.file("err")), said + "boardsim: record " + record + INTERRUPTED);
}

INSTANTIATE_TEST_SUITE_P(serving, blocked_record_test, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "alone" : "for_a_command");
                         });

// A picture waits on a named pipe that takes nothing yet: the board reads
// and answers on meanwhile. The pipe gets the frame as it was at the "DI 1",
// then at exit the frame as the later rows left it, each the same bytes as
// a file of it holds.
TEST(boardsim_png, is_written_while_the_board_reads_on) {
    temp_dir dir;
    const std::string first = noisy_rows(16);
    const std::string more = "CX\n" + row_packet(16, 0, 1, "\x81\x01\x02") + "CA\n";
    ASSERT_EQ(serve_bytes({"--png", dir.file("first.png")}, first).status, 0);
    ASSERT_EQ(serve_bytes({"--png", dir.file("both.png")}, first + more).status, 0);
    const std::string fifo = dir.file("fifo");
    const held_reader reader(held_named_pipe(fifo));
    const std::string window = dir.file("window");
    spawned run({stage_bin("boardsim"), "--window", window, "--png", fifo},
                [&] { stderr_to(dir.file("err")); });
    const mapped_window mapped = map_when_served(window);
    ASSERT_NE(mapped.base, nullptr);
    pc_link link(window_bytes(mapped.base, mapped.bell.publisher()), put_policy::waiting, "test");
    const std::string bytes = first + more + "ST\n";
    link_put_bytes(link, static_cast<std::uint16_t>(bytes.size()),
                   reinterpret_cast<const std::uint8_t*>(bytes.data()));
    EXPECT_EQ(await_out_line(link).rfind("ST mode=text display=on rows=17 ", 0), 0u);
    EXPECT_TRUE(eventually([&] { return waits_on_its_reader(run.pid); }));
    // Compared whole, not printed: a difference would fill the screen.
    EXPECT_TRUE(reader.read_picture() == read_file(dir.file("first.png")));
    munmap(const_cast<std::uint8_t*>(mapped.base), WINDOW_SIZE);
    kill(run.pid, SIGTERM);
    EXPECT_TRUE(reader.read_picture() == read_file(dir.file("both.png")));
    EXPECT_EQ(run.wait_for_exit(), 0);
}

// The trace on a pipe whose reader goes away: the trace stops, and the
// record, the picture and the status are as if it had been read.
TEST(boardsim_trace, into_a_pipe_that_nobody_reads_any_more_stops_and_the_run_goes_on) {
    temp_dir dir;
    temp_dir runtime;
    const std::string first = "LUT 9 1,2,3\n";
    const std::string go = dir.file("go");
    output_pipe err;
    spawned run({stage_bin("boardsim"), "--trace", "--record", dir.file("record"), "--png",
                 dir.file("board.png"), "--", "sh", "-c",
                 "\"$0\" \"$1\" && while [ ! -e \"$3\" ]; do sleep 0.01; done && \"$0\" \"$2\"",
                 RING_WRITER, hex(first), hex(TWO_ROWS + "DI 1\n"), go},
                [&] {
                    setenv("XDG_RUNTIME_DIR", runtime.path.c_str(), 1);
                    err.as_stderr()();
                });
    EXPECT_EQ(err.read_line().rfind("boardsim: serving window ", 0), 0u);
    EXPECT_EQ(err.read_line().rfind("boardsim: text \"LUT 9 1,2,3\"", 0), 0u);
    close(err.fds[0]);
    err.fds[0] = -1;
    write_file(go, "");
    EXPECT_EQ(run.wait_for_exit(), 0);
    EXPECT_EQ(read_file(dir.file("record")), first + TWO_ROWS + "DI 1\n");
    expect_two_rows(dir.file("board.png"));
    EXPECT_TRUE(fs::is_empty(runtime.path)) << "the private window is left behind";
}

// After a second of quiet a standalone board sleeps on its window's
// doorbell, and the PC's next put wakes it.
TEST(boardsim_doorbell, a_quiet_board_sleeps_on_it_and_a_put_wakes_it) {
    temp_dir dir;
    const std::string window = dir.file("window");
    spawned run({stage_bin("boardsim"), "--window", window}, [&] {
        const int err = open("/dev/null", O_WRONLY);
        dup2(err, 2);
    });
    const mapped_window mapped = map_when_served(window);
    ASSERT_NE(mapped.base, nullptr);
    ASSERT_TRUE(mapped.bell.present());
    const auto* word = reinterpret_cast<const volatile std::uint32_t*>(
        const_cast<const std::uint8_t*>(mapped.base) + DOORBELL_OFFSET);
    EXPECT_TRUE(eventually([&] { return *word == 1; })) << "the board never went to sleep";
    pc_link link(window_bytes(mapped.base, mapped.bell.publisher()), put_policy::waiting, "test");
    link_put_string(link, "ST\n");
    EXPECT_EQ(await_out_line(link).rfind("ST mode=text ", 0), 0u);
    munmap(const_cast<std::uint8_t*>(mapped.base), WINDOW_FILE_SIZE);
    kill(run.pid, SIGTERM);
    EXPECT_EQ(run.wait_for_exit(), 0);
}

// Started under nohup, boardsim leaves SIGHUP ignored and serves on.
TEST(boardsim_signals, a_stop_signal_ignored_at_the_start_stays_ignored) {
    temp_dir dir;
    const std::string window = dir.file("window");
    spawned run({stage_bin("boardsim"), "--window", window}, [] {
        signal(SIGHUP, SIG_IGN);
        const int err = open("/dev/null", O_WRONLY);
        dup2(err, 2);
    });
    const mapped_window mapped = map_when_served(window);
    ASSERT_NE(mapped.base, nullptr);
    kill(run.pid, SIGHUP);
    pc_link link(window_bytes(mapped.base, mapped.bell.publisher()), put_policy::waiting, "test");
    link_put_string(link, "ST\n");
    EXPECT_EQ(await_out_line(link).rfind("ST mode=text ", 0), 0u);
    munmap(const_cast<std::uint8_t*>(mapped.base), WINDOW_FILE_SIZE);
    kill(run.pid, SIGTERM);
    EXPECT_EQ(run.wait_for_exit(), 0);
}

// Serving alone, a record that fails is told once, the board answers on, and
// the status at the end is 1.
TEST(boardsim_record, that_fails_while_serving_alone_is_told_once_and_fails_the_run) {
    temp_dir dir;
    const std::string window = dir.file("window");
    spawned run({stage_bin("boardsim"), "--window", window, "--record", "/dev/full"}, [&] {
        setsid(); // no terminal, so its start line offers kill alone
        const int err = open(dir.file("err").c_str(), O_WRONLY | O_CREAT, 0600);
        dup2(err, 2);
    });
    const mapped_window mapped = map_when_served(window);
    volatile std::uint8_t* base = mapped.base;
    ASSERT_NE(base, nullptr);
    pc_link link(window_bytes(base, mapped.bell.publisher()), put_policy::waiting, "test");
    const std::string expected = "boardsim: serving window " + window + "; stop with kill " +
                                 std::to_string(run.pid) +
                                 "\nboardsim: record /dev/full: No space left on device\n";
    link_put_string(link, "ST\n");
    EXPECT_EQ(await_out_line(link).rfind("ST mode=text ", 0), 0u);
    // Gone quiet, the board writes out what it recorded.
    EXPECT_TRUE(eventually([&] { return read_file(dir.file("err")) == expected; }));
    link_put_string(link, "ST\n");
    EXPECT_EQ(await_out_line(link).rfind("ST mode=text ", 0), 0u);
    munmap(const_cast<std::uint8_t*>(base), WINDOW_SIZE);
    kill(run.pid, SIGTERM);
    EXPECT_EQ(run.wait_for_exit(), 1);
    EXPECT_EQ(read_file(dir.file("err")), expected);
}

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
                                                                    "100:5"}),
                         by_options);

const std::string USAGE_LINE =
    "usage: boardsim [OPTIONS] [-- COMMAND [ARGS...]]; boardsim --help tells more\n";

struct bad_option {
    std::vector<std::string> args;
    std::string complaint; // the first line, after "boardsim: "
};

void PrintTo(const bad_option& c, std::ostream* os) {
    for (const std::string& arg : c.args)
        *os << arg << ' ';
}

struct bad_options_test : ::testing::TestWithParam<bad_option> {};

TEST_P(bad_options_test, give_one_line_and_the_usage_line_on_stderr_and_status_2) {
    const run_result result = boardsim(GetParam().args);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "boardsim: " + GetParam().complaint + "\n" + USAGE_LINE);
}

const std::string RATE_WANTED = "--rate needs a number from 1 to 1000000000";
const std::string STALL_WANTED =
    "--stall needs N:MS, N from 1 to 1000000000 and MS from 0 to 86400000";

const std::string SCALE_WANTED = "--scale needs a number from 1 to 100";

// The values out of range are followed by a command, so that one taken by
// mistake ends the run at once with status 0 rather than serving on.
INSTANTIATE_TEST_SUITE_P(
    options, bad_options_test,
    ::testing::Values(bad_option{{"--bogus"}, "unrecognised option --bogus"},
                      bad_option{{"-x"}, "unrecognised option -x"},
                      bad_option{{"--st", "--", "true"}, "ambiguous option --st: --stall, --stats"},
                      bad_option{{"--v"}, "ambiguous option --v: --version, --view"},
                      bad_option{{"--trace=yes", "--", "true"}, "--trace takes no value"},
                      bad_option{{"--help=1"}, "--help takes no value"},
                      bad_option{{"--png", "--", "true"}, "--png needs a file name before --"},
                      bad_option{{"--record", "--trace", "--", "true"},
                                 "--record needs a file name, not --trace (a file whose name "
                                 "starts with - is given as ./--trace)"},
                      bad_option{{"--window=-w", "--", "true"},
                                 "--window needs a path, not -w (a file whose name starts with - "
                                 "is given as ./-w)"},
                      bad_option{{"stray"}, "unknown argument stray"},
                      bad_option{{"true"}, "unknown argument true"},
                      bad_option{{"--"}, "-- needs a COMMAND"},
                      bad_option{{"--window"}, "--window needs a path"},
                      bad_option{{"--memory="}, "--memory needs a path"},
                      bad_option{{"--window", "w", "--memory", "m", "--", "true"},
                                 "--window and --memory name two windows: give one"},
                      bad_option{{"--png", ""}, "--png needs a file name"},
                      bad_option{{"--record=", "--", "true"}, "--record needs a file name"},
                      bad_option{{"--rate", "0", "--", "true"}, RATE_WANTED},
                      bad_option{{"--rate", "12x", "--", "true"}, RATE_WANTED},
                      bad_option{{"--rate", "-1", "--", "true"}, RATE_WANTED},
                      bad_option{{"--rate", "+5", "--", "true"}, RATE_WANTED},
                      bad_option{{"--rate", "1000000001", "--", "true"}, RATE_WANTED},
                      bad_option{{"--rate=18446744073709551616", "--", "true"}, RATE_WANTED},
                      bad_option{{"--stall", "5"}, STALL_WANTED},
                      bad_option{{"--stall", "0:5"}, STALL_WANTED},
                      bad_option{{"--stall", "5:"}, STALL_WANTED},
                      bad_option{{"--stall", "1:9223372036854775807", "--", "true"}, STALL_WANTED},
                      bad_option{{"--stall", "1:9300000000000", "--", "true"}, STALL_WANTED},
                      bad_option{{"--stall", "1:86400001", "--", "true"}, STALL_WANTED},
                      bad_option{{"--stall", "1000000001:1", "--", "true"}, STALL_WANTED},
                      bad_option{{"--stall=1:-1", "--", "true"}, STALL_WANTED},
                      bad_option{{"--view", "--scale", "0", "--", "true"}, SCALE_WANTED},
                      bad_option{{"--view", "--scale=101", "--", "true"}, SCALE_WANTED},
                      bad_option{{"--scale", "2", "--", "true"}, "--scale needs --view"}));

struct good_options_test : ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(good_options_test, are_taken_in_either_form_up_to_their_bounds) {
    std::vector<std::string> args = GetParam();
    args.insert(args.end(), {"--", "true"});
    const run_result result = boardsim(args);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
}

INSTANTIATE_TEST_SUITE_P(options, good_options_test,
                         ::testing::Values(std::vector<std::string>{"--rate", "1"},
                                           std::vector<std::string>{"--rate=1000000000"},
                                           std::vector<std::string>{"--stall", "1:0"},
                                           std::vector<std::string>{"--stall=1000000000:86400000"},
                                           std::vector<std::string>{"--stall", "007:05", "--rate",
                                                                    "0100"}),
                         by_options);

TEST(boardsim_options, take_paths_after_an_equals_sign) {
    temp_dir dir;
    const run_result result = boardsim({"--window=" + dir.file("w"), "--record=" + dir.file("r"),
                                        "--png=" + dir.file("p.png"), "--", "true"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(fs::exists(dir.file("w")));
    EXPECT_TRUE(fs::exists(dir.file("r")));
}

// Ctrl-C is offered only where it reaches boardsim: in its terminal's
// foreground, not without a terminal (nor in the background).
TEST(boardsim_alone, says_in_one_line_which_window_it_serves_and_how_to_stop_it) {
    temp_dir dir;
    const struct {
        std::vector<std::string> args;
        std::string board_window;
        bool on_terminal;
        std::string served;
    } cases[] = {{{"--window", dir.file("named")}, "", false, dir.file("named")},
                 {{}, dir.file("from-env"), false, dir.file("from-env")},
                 {{"--window", dir.file("foreground")}, "", true, dir.file("foreground")}};
    for (const auto& c : cases) {
        output_pipe err;
        int terminal = -1;
        int slave = -1;
        ASSERT_EQ(openpty(&terminal, &slave, nullptr, nullptr, nullptr), 0);
        std::vector<std::string> argv = {stage_bin("boardsim")};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const std::string board_window = c.board_window;
        spawned run(argv, [&] {
            if (c.on_terminal) {
                login_tty(slave); // its own session, in the terminal's foreground
            } else {
                setsid();
            }
            err.as_stderr()();
            setenv("BOARD_WINDOW", board_window.c_str(), 1);
        });
        close(slave);
        const std::string offered = c.on_terminal ? "Ctrl-C or kill " : "kill ";
        EXPECT_EQ(err.read_line(), "boardsim: serving window " + c.served + "; stop with " +
                                       offered + std::to_string(run.pid));
        kill(run.pid, SIGTERM);
        EXPECT_EQ(run.wait_for_exit(), 0);
        EXPECT_EQ(err.read_rest(), "") << "only the one line";
        close(terminal);
    }
}

TEST(boardsim_help, and_the_version_go_to_stdout_before_anything_runs) {
    temp_dir dir;
    const std::string ran = dir.file("ran");
    const struct {
        std::vector<std::string> args;
        std::string out_start;
    } cases[] = {
        {{"--help"}, "usage: boardsim"},
        {{"-h", "--", "touch", ran}, "usage: boardsim"},
        {{"--trace", "--help"}, "usage: boardsim"},
        {{"--version", "--", "touch", ran},
         "boardsim " + std::string(TOOLS_RELEASE) + "\n" + TOOLS_NOTICE},
    };
    for (const auto& c : cases) {
        const run_result result = boardsim(c.args);
        EXPECT_EQ(result.status, 0) << c.args[0];
        EXPECT_EQ(result.out.rfind(c.out_start, 0), 0u) << result.out;
        EXPECT_EQ(result.err, "");
    }
    EXPECT_FALSE(fs::exists(ran));
}

TEST(boardsim_record, that_cannot_be_opened_fails_in_one_line) {
    const run_result result = boardsim({"--record", "/nonexistent/r.bin", "--", "true"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "boardsim: record /nonexistent/r.bin: No such file or directory\n");
}

struct output_place {
    const char* what;
    std::string (*make)(const temp_dir& dir); // the --png path, made ready
    std::string reason;
};

void PrintTo(const output_place& p, std::ostream* os) {
    *os << p.what;
}

struct unwritable_png_test : ::testing::TestWithParam<output_place> {};

TEST_P(unwritable_png_test, is_refused_in_one_line_before_the_command_runs) {
    temp_dir dir;
    const std::string png = GetParam().make(dir);
    const run_result result = boardsim({"--png", png, "--", "touch", dir.file("ran")});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "boardsim: png " + png + ": " + GetParam().reason + "\n");
    EXPECT_FALSE(fs::exists(dir.file("ran")));
}

INSTANTIATE_TEST_SUITE_P(
    places, unwritable_png_test,
    ::testing::Values(output_place{"in a missing folder",
                                   [](const temp_dir& dir) { return dir.file("none/board.png"); },
                                   "No such file or directory"},
                      output_place{"a folder",
                                   [](const temp_dir& dir) {
                                       fs::create_directory(dir.file("board.png"));
                                       return dir.file("board.png");
                                   },
                                   "Is a directory"},
                      // Written through, it would make a file wherever it points.
                      output_place{"a link to a missing file",
                                   [](const temp_dir& dir) {
                                       fs::create_symlink("pictures/board.png",
                                                          dir.file("board.png"));
                                       return dir.file("board.png");
                                   },
                                   "a symbolic link to a missing file (pictures/board.png); not "
                                   "written through"}),
    by_what{});

// The new picture beside the file is named after it, shortened where the
// system's limit for a name would refuse it.
TEST(boardsim_png, with_a_name_near_the_systems_limit_is_written_whole) {
    temp_dir dir;
    const std::string png = dir.file(std::string(250, 'p'));
    const run_result result = serve_bytes({"--png", png}, TWO_ROWS + "DI 1\n");
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    expect_two_rows(png);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);
}

constexpr uid_t OTHER_USER = 65534; // nobody

// Root's files and folders in dir, and boardsim run on them as another user,
// who may open the picture but not replace it.
struct as_another_user_test : ::testing::TestWithParam<output_place> {};

TEST_P(as_another_user_test, a_picture_that_cannot_be_replaced_is_refused_before_serving) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to run boardsim as another user";
    temp_dir dir;
    temp_dir runtime;
    fs::permissions(dir.path, fs::perms(0755));
    ASSERT_EQ(chown(runtime.path.c_str(), OTHER_USER, OTHER_USER), 0);
    const std::string png = GetParam().make(dir);
    write_file(png, "an earlier picture");
    fs::permissions(png, fs::perms(0666));
    const std::string ran = runtime.file("ran");
    // The build may lie in a folder that only its owner may enter.
    const std::string boardsim = dir.file("boardsim");
    fs::copy_file(stage_bin("boardsim"), boardsim);
    spawned run({boardsim, "--png", png, "--", "touch", ran}, [&] {
        stderr_to(dir.file("err"));
        setenv("XDG_RUNTIME_DIR", runtime.path.c_str(), 1);
        if (setgroups(0, nullptr) != 0 || setgid(OTHER_USER) != 0 || setuid(OTHER_USER) != 0)
            _exit(99);
    });
    EXPECT_EQ(run.wait_for_exit(), 1);
    EXPECT_EQ(read_file(dir.file("err")), "boardsim: png " + png + ": " + GetParam().reason + "\n");
    EXPECT_FALSE(fs::exists(ran));
    EXPECT_EQ(read_file(png), "an earlier picture");
}

INSTANTIATE_TEST_SUITE_P(
    places, as_another_user_test,
    ::testing::Values(output_place{"in a folder that takes no new file",
                                   [](const temp_dir& dir) {
                                       fs::create_directory(dir.file("shut"));
                                       fs::permissions(dir.file("shut"), fs::perms(0755));
                                       return dir.file("shut/board.png");
                                   },
                                   "no new file can be made beside it: Permission denied"},
                      output_place{"in a sticky folder open to all",
                                   [](const temp_dir& dir) {
                                       fs::create_directory(dir.file("tmp"));
                                       fs::permissions(dir.file("tmp"), fs::perms(01777));
                                       return dir.file("tmp/board.png");
                                   },
                                   "another user's file in a sticky folder: only its owner may "
                                   "replace it"}),
    by_what{});

struct planted_link {
    const char* what;
    const char* option;
    fs::perms folder;
    uid_t folder_owner;
    uid_t owner;    // of the link
    bool to_folder; // the link leads to the folder that holds the file
    bool refused;
};

void PrintTo(const planted_link& p, std::ostream* os) {
    *os << p.what;
}

struct planted_link_test : ::testing::TestWithParam<planted_link> {};

// A link in a sticky folder that all may write to, leading to a file of the
// user's (the target a planter would pick): followed only when the folder's
// owner or the user owns it, as the system's protection would have it.
TEST_P(planted_link_test, is_followed_as_the_systems_protection_would) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to give a link another owner (chown -h)";
    const planted_link& c = GetParam();
    temp_dir dir;
    const std::string folder = dir.file("shared");
    fs::create_directory(folder);
    fs::permissions(folder, c.folder);
    ASSERT_EQ(chown(folder.c_str(), c.folder_owner, c.folder_owner), 0);
    fs::create_directory(dir.file("own"));
    const std::string victim = dir.file("own/board.png");
    write_file(victim, "the user's own file");
    const std::string link = folder + "/link";
    fs::create_symlink(c.to_folder ? dir.file("own") : victim, link);
    ASSERT_EQ(lchown(link.c_str(), c.owner, c.owner), 0);
    const std::string path = c.to_folder ? link + "/board.png" : link;
    const run_result result = serve_bytes({c.option, path}, TWO_ROWS + "DI 1\n");
    const std::string what = std::string(c.option).substr(2);
    if (c.refused) {
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "boardsim: " + what + " " + path + ": " +
                                  (fs::canonical(folder) / "link").string() +
                                  " is another user's symbolic link in a sticky folder that all "
                                  "may write to; not followed\n");
        EXPECT_EQ(read_file(victim), "the user's own file");
    } else {
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_NE(read_file(victim), "the user's own file");
    }
}

constexpr fs::perms STICKY_OPEN = fs::perms(01777);

INSTANTIATE_TEST_SUITE_P(
    links, planted_link_test,
    ::testing::Values(planted_link{"another user's link for the picture", "--png", STICKY_OPEN, 0,
                                   OTHER_USER, false, true},
                      planted_link{"another user's link for the record", "--record", STICKY_OPEN, 0,
                                   OTHER_USER, false, true},
                      planted_link{"another user's link to the folder", "--png", STICKY_OPEN, 0,
                                   OTHER_USER, true, true},
                      planted_link{"the user's own link", "--png", STICKY_OPEN, OTHER_USER, 0,
                                   false, false},
                      planted_link{"the folder owner's link", "--png", STICKY_OPEN, OTHER_USER,
                                   OTHER_USER, false, false},
                      planted_link{"another user's link in a folder not sticky", "--png",
                                   fs::perms(0777), 0, OTHER_USER, false, false}),
    by_what{});

TEST(boardsim_png, check_leaves_an_existing_picture_as_it_is_and_makes_none) {
    temp_dir dir;
    write_file(dir.file("old.png"), "an earlier picture");
    for (const char* name : {"old.png", "new.png"}) {
        const run_result result = boardsim({"--png", dir.file(name), "--", "true"});
        EXPECT_EQ(result.status, 0) << result.err;
    }
    EXPECT_EQ(read_file(dir.file("old.png")), "an earlier picture");
    EXPECT_FALSE(fs::exists(dir.file("new.png")));
}

struct failing_output {
    const char* what;
    std::vector<std::string> (*options)(const temp_dir& dir);
    std::string (*before)(const temp_dir& dir); // the command's shell words before its puts
    std::string (*message)(const temp_dir& dir);
    bool picture_kept;
};

void PrintTo(const failing_output& f, std::ostream* os) {
    *os << f.what;
}

struct failing_output_test : ::testing::TestWithParam<failing_output> {};

// More than a record buffer's worth of bytes, then a picture and "DI 1": the
// failed output is told once, the board goes on serving without it, and the
// status says so unless the command's own status already fails.
TEST_P(failing_output_test, is_told_once_and_the_board_serves_on) {
    const std::string flood = "CX\n" + std::string(70000, 'r') + "CA\n";
    const std::string bytes = hex(flood + TWO_ROWS + "DI 1\n");
    for (const int command_status : {0, 3}) {
        temp_dir dir;
        std::vector<std::string> args = GetParam().options(dir);
        args.insert(args.end(), {"--", "sh", "-c",
                                 GetParam().before(dir) + " && \"$0\" \"$@\"; exit " +
                                     std::to_string(command_status),
                                 RING_WRITER});
        // One argument of the flood would pass the system's limit for one.
        for (std::size_t at = 0; at < bytes.size(); at += 65536)
            args.push_back(bytes.substr(at, 65536));
        const run_result result = boardsim(args);
        EXPECT_EQ(result.status, command_status == 0 ? 1 : command_status);
        EXPECT_EQ(result.err, GetParam().message(dir));
        if (GetParam().picture_kept)
            expect_two_rows(dir.file("shown.png"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    outputs, failing_output_test,
    ::testing::Values(
        failing_output{"a record on a full device",
                       [](const temp_dir& dir) {
                           return std::vector<std::string>{"--record", "/dev/full", "--png",
                                                           dir.file("shown.png")};
                       },
                       [](const temp_dir&) { return std::string("true"); },
                       [](const temp_dir&) {
                           return std::string(
                               "boardsim: record /dev/full: No space left on device\n");
                       },
                       true},
        failing_output{"a picture whose folder went away",
                       [](const temp_dir& dir) {
                           fs::create_directory(dir.file("gone"));
                           return std::vector<std::string>{"--png", dir.file("gone/board.png")};
                       },
                       [](const temp_dir& dir) { return "rmdir '" + dir.file("gone") + "'"; },
                       [](const temp_dir& dir) {
                           return "boardsim: png " + dir.file("gone/board.png") +
                                  ": No such file or directory\n";
                       },
                       false}),
    by_what{});

struct outside_case {
    const char* what;
    std::string packets;
    std::string warning;
    const char* count;
};

void PrintTo(const outside_case& c, std::ostream* os) {
    *os << c.what;
}

struct outside_test : ::testing::TestWithParam<outside_case> {};

TEST_P(outside_test, are_counted_in_the_status_and_the_stats_and_warned_of) {
    temp_dir dir;
    const std::string window = dir.file("window");
    const std::string inside = row_packet(0, 0, 1, "\x01\x07");
    const run_result result = serve_bytes({"--window", window, "--stats"},
                                          "CX\n" + inside + GetParam().packets + "CA\nST\n");
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string status = unread(window, OUT_RING, OUT_HEAD, OUT_TAIL);
    ASSERT_NE(status.find(" dropped="), std::string::npos) << hex(status);
    EXPECT_EQ(status.substr(status.find(" dropped=")),
              " dropped=0 outside=" + std::string(GetParam().count) + "\n");
    const std::string stats = result.err.substr(0, result.err.find('\n') + 1);
    const std::string count_at_end = " outside=" + std::string(GetParam().count) + "\n";
    EXPECT_EQ(stats.rfind("boardsim: stats: bytes=", 0), 0u) << result.err;
    EXPECT_TRUE(stats.size() > count_at_end.size() &&
                stats.substr(stats.size() - count_at_end.size()) == count_at_end)
        << result.err;
    EXPECT_EQ(result.err.substr(stats.size()), GetParam().warning);
}

INSTANTIATE_TEST_SUITE_P(
    packets, outside_test,
    ::testing::Values(
        outside_case{"one above the top", row_packet(4096, 0, 0, "\x00\x07"s),
                     "boardsim: 1 row packet fell outside the 4096x4096 frame\n", "1"},
        outside_case{"one past the right edge, one above the top",
                     row_packet(5, 4095, 4096, "\x01\x07") + row_packet(4096, 0, 0, "\x00\x07"s),
                     "boardsim: 2 row packets fell outside the 4096x4096 frame\n", "2"}),
    by_what{});

} // namespace
