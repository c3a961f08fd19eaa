// Signals at every phase of a load. bmpload on a terminal, ended by a signal
// during the palette, the rows or the final wait, must leave the terminal
// exactly as it found it and must have sent nothing past that moment; here
// the test plays the board on a window file and reads the command ring only
// as far as the phase needs, so bmpload is held where the signal finds it.
// boardsim, sent a signal while its command waits, must pass it on, write
// its picture and remove its private window.
#include "link/window.h"
#include "tests/bmpload/board_run.h"
#include "tests/support/png_reader.h"
#include "tests/support/process.h"
#include "tests/support/spawned.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <png.h>
#include <pty.h>
#include <sstream>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

using namespace boardtools;

namespace {

namespace fs = std::filesystem;

// 64 x 32 pixels, no two neighbours equal: every row one literal run.
constexpr int WIDTH = 64;
constexpr int HEIGHT = 32;

int pixel(int x, int y) {
    return (x * 7 + y * 13) % 251;
}

bmp_fixture picture() {
    return bmp_picture(
        WIDTH, HEIGHT, bmp_palette([](int k) {
            const auto c = static_cast<std::uint8_t>(k);
            return rgb{c, static_cast<std::uint8_t>(255 - c), static_cast<std::uint8_t>(c * 7)};
        }),
        pixel);
}

// What bmpload sends before the rows, and then the rows.
std::string before_rows() {
    return lut_commands(picture().palette) + "DI 0\n" + "CX\n";
}

std::string rows() {
    std::string packets;
    for (int y = 0; y < HEIGHT; ++y) {
        packets += {'\xD9', static_cast<char>(y),           '\0', '\0', '\0', WIDTH - 1,
                    '\0',   static_cast<char>(0x7F + WIDTH)};
        for (int x = 0; x < WIDTH; ++x)
            packets += static_cast<char>(pixel(x, y));
    }
    return packets;
}

// True while process sits in a read of its standard input: bmpload's final wait.
bool reading_keys(pid_t process) {
    const std::string reading = std::to_string(SYS_read) + " 0x0 ";
    return read_file("/proc/" + std::to_string(process) + "/syscall").rfind(reading, 0) == 0;
}

// A window file that this test serves as the board.
struct test_board {
    temp_dir dir;
    std::string path = dir.file("window");
    volatile std::uint8_t* window = nullptr;
    std::string received;

    test_board() {
        write_file(path, std::string(WINDOW_SIZE, '\0'));
        chmod(path.c_str(), 0600);
        const int fd = open(path.c_str(), O_RDWR);
        void* base = mmap(nullptr, WINDOW_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        close(fd);
        if (base == MAP_FAILED)
            throw std::runtime_error("cannot map the window");
        window = static_cast<volatile std::uint8_t*>(base);
    }
    ~test_board() { munmap(const_cast<std::uint8_t*>(window), WINDOW_SIZE); }

    // Reads the command ring until count bytes have arrived in all.
    bool receive_until(std::size_t count) {
        return eventually([&] {
            const std::uint8_t head = window[CMD_HEAD]; // the PC's
            // The slots must be read after the head that published them.
            std::atomic_thread_fence(std::memory_order_acquire);
            for (std::uint8_t tail = window[CMD_TAIL]; tail != head && received.size() < count;) {
                received += static_cast<char>(window[CMD_RING + tail]);
                ++tail;
                // The slot must be read before cmd_tail hands it back.
                std::atomic_thread_fence(std::memory_order_release);
                window[CMD_TAIL] = tail;
            }
            return received.size() == count;
        });
    }
    // The PC side has filled the ring and waits for room.
    bool ring_full() const {
        return static_cast<std::uint8_t>(window[CMD_HEAD] + 1) == window[CMD_TAIL];
    }
    // Put and not yet read.
    std::string unread() const {
        std::string bytes;
        for (std::uint8_t t = window[CMD_TAIL]; t != window[CMD_HEAD]; ++t)
            bytes += static_cast<char>(window[CMD_RING + t]);
        return bytes;
    }
};

// A pseudo-terminal whose slave side the test keeps open, so that its modes
// can be read while bmpload runs on it and after it has ended.
struct terminal {
    terminal() {
        if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
            throw std::runtime_error("openpty failed");
    }
    ~terminal() {
        close(master);
        close(slave);
    }
    terminal(const terminal&) = delete;
    terminal& operator=(const terminal&) = delete;
    int master = -1;
    int slave = -1;
};

enum class phase { palette, rows, final_wait };

struct signal_way {
    const char* name;
    int signal;
    char typed; // the key that raises it on the terminal, or 0 to send it
};

const signal_way WAYS[] = {
    {"ctrl_c_typed", SIGINT, '\x03'},
    {"sigint_sent", SIGINT, 0},
    {"sigterm_sent", SIGTERM, 0},
    {"sighup_sent", SIGHUP, 0},
    {"ctrl_backslash_typed", SIGQUIT, '\x1c'},
    {"sigpipe_sent", SIGPIPE, 0}, // what writing the echo into a closed pipe raises
};

const char* const PHASES[] = {"in_the_palette", "in_the_rows", "in_the_final_wait"};

void PrintTo(const signal_way& way, std::ostream* os) {
    *os << way.name;
}

void PrintTo(phase when, std::ostream* os) {
    *os << PHASES[static_cast<int>(when)];
}

// Modes no program would set by itself, so a restore to some default shows.
termios unusual(termios mode) {
    mode.c_iflag &= ~static_cast<tcflag_t>(IXON);
    mode.c_cc[VERASE] = '\x08';
    mode.c_cc[VMIN] = 3;
    mode.c_cc[VTIME] = 2;
    return mode;
}

void expect_same_mode(const termios& now, const termios& found) {
    EXPECT_EQ(now.c_iflag, found.c_iflag);
    EXPECT_EQ(now.c_oflag, found.c_oflag);
    EXPECT_EQ(now.c_cflag, found.c_cflag);
    EXPECT_EQ(now.c_lflag, found.c_lflag);
    EXPECT_EQ(std::memcmp(now.c_cc, found.c_cc, sizeof now.c_cc), 0);
    EXPECT_EQ(cfgetispeed(&now), cfgetispeed(&found));
    EXPECT_EQ(cfgetospeed(&now), cfgetospeed(&found));
}

struct terminal_signal_test : ::testing::TestWithParam<std::tuple<signal_way, phase>> {};

TEST_P(terminal_signal_test, leaves_the_terminal_as_found_and_sends_nothing_more) {
    const auto [way, when] = GetParam();
    test_board board;
    write_file(board.dir.file("picture.bmp"), bmp_bytes(picture()));
    const terminal term;
    termios found{};
    tcgetattr(term.slave, &found);
    found = unusual(found);
    tcsetattr(term.slave, TCSANOW, &found);
    tcgetattr(term.slave, &found);
    {
        spawned bmpload({stage_bin("bmpload"), board.dir.file("picture.bmp")}, [&] {
            close(term.master);
            login_tty(term.slave);
            setenv("BOARD_WINDOW", board.path.c_str(), 1);
        });
        const std::string sent_before_rows = before_rows();
        switch (when) {
        case phase::palette:
            ASSERT_TRUE(board.receive_until(sent_before_rows.size() / 3));
            ASSERT_TRUE(eventually([&] { return board.ring_full(); }));
            break;
        case phase::rows:
            ASSERT_TRUE(board.receive_until(sent_before_rows.size() + rows().size() / 3));
            ASSERT_TRUE(eventually([&] { return board.ring_full(); }));
            break;
        case phase::final_wait:
            ASSERT_TRUE(board.receive_until(sent_before_rows.size() + rows().size()));
            ASSERT_TRUE(eventually([&] { return reading_keys(bmpload.pid); }));
            break;
        }
        termios keys{};
        tcgetattr(term.slave, &keys);
        ASSERT_EQ(keys.c_lflag & (ICANON | ECHO), 0u) << "bmpload was not in key mode";
        if (way.typed != 0)
            ASSERT_EQ(write(term.master, &way.typed, 1), 1);
        else
            kill(bmpload.pid, way.signal);
        EXPECT_EQ(bmpload.wait_for_exit(), 128 + way.signal);
    }
    termios now{};
    tcgetattr(term.slave, &now);
    expect_same_mode(now, found);
    // The ring holds what bmpload put before it ended, and nothing of the closing commands.
    const std::string sent = board.received + board.unread();
    const std::string traffic = before_rows() + rows();
    EXPECT_TRUE(sent == traffic.substr(0, sent.size()));
    if (when == phase::final_wait) {
        EXPECT_EQ(sent.size(), traffic.size());
    }
}

std::string test_name(const ::testing::TestParamInfo<std::tuple<signal_way, phase>>& info) {
    return std::string(std::get<0>(info.param).name) + "_" +
           PHASES[static_cast<int>(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(signals, terminal_signal_test,
                         ::testing::Combine(::testing::ValuesIn(WAYS),
                                            ::testing::Values(phase::palette, phase::rows,
                                                              phase::final_wait)),
                         test_name);

// The picture as the board shows it: each component cut to 4 bits, row 0 at the bottom.
void expect_whole_picture(const std::string& png) {
    const rgb_picture shown = read_png(png);
    ASSERT_EQ(shown.width, WIDTH);
    ASSERT_EQ(shown.height, HEIGHT);
    const std::string palette = picture().palette;
    int wrong = 0;
    for (int y = 0; y < HEIGHT; ++y)
        for (int x = 0; x < WIDTH; ++x)
            for (int c = 0; c < 3; ++c) {
                const auto stored = static_cast<std::uint8_t>(palette[pixel(x, y) * 4 + 2 - c]);
                const std::size_t at = (static_cast<std::size_t>(HEIGHT - 1 - y) * WIDTH + x) * 3;
                wrong += shown.rgb[at + c] != (stored >> 4) * 17 ? 1 : 0;
            }
    EXPECT_EQ(wrong, 0);
}

// The command of a boardsim run, once it has started it.
pid_t command_of(pid_t boardsim) {
    const std::string self = std::to_string(boardsim);
    std::istringstream children(read_file("/proc/" + self + "/task/" + self + "/children"));
    pid_t child = -1;
    children >> child;
    return child;
}

struct boardsim_signal_test : ::testing::TestWithParam<int> {};

// Standard input is a pipe that never delivers a key, so bmpload stays in its final wait.
TEST_P(boardsim_signal_test, while_bmpload_waits_is_passed_on_and_leaves_the_picture_only) {
    temp_dir dir;
    temp_dir runtime;
    write_file(dir.file("picture.bmp"), bmp_bytes(picture()));
    int keys[2];
    ASSERT_EQ(pipe2(keys, O_CLOEXEC), 0);
    {
        spawned boardsim(
            {stage_bin("boardsim"), "--record", dir.file("record.bin"), "--png",
             dir.file("board.png"), "--", stage_bin("bmpload"), dir.file("picture.bmp")},
            [&] {
                dup2(keys[0], 0);
                const int out = open(dir.file("out").c_str(), O_WRONLY | O_CREAT, 0600);
                const int err = open(dir.file("err").c_str(), O_WRONLY | O_CREAT, 0600);
                dup2(out, 1);
                dup2(err, 2);
                setenv("XDG_RUNTIME_DIR", runtime.path.c_str(), 1);
            });
        ASSERT_TRUE(eventually([&] {
            const pid_t bmpload = command_of(boardsim.pid);
            return bmpload > 0 && reading_keys(bmpload);
        }));
        kill(boardsim.pid, GetParam());
        EXPECT_EQ(boardsim.wait_for_exit(), 128 + GetParam());
    }
    close(keys[0]);
    close(keys[1]);
    EXPECT_TRUE(read_file(dir.file("record.bin")) == before_rows() + rows());
    expect_whole_picture(dir.file("board.png"));
    EXPECT_TRUE(fs::is_empty(runtime.path)) << "the private window is left behind";
    EXPECT_EQ(read_file(dir.file("out")), "");
    EXPECT_EQ(read_file(dir.file("err")), "");
}

INSTANTIATE_TEST_SUITE_P(signals, boardsim_signal_test, ::testing::Values(SIGINT, SIGTERM),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGINT ? "sigint" : "sigterm");
                         });

} // namespace
