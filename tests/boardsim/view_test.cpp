// boardsim --view on a virtual display of the test's own: what the screen
// shows (taken with a screenshot tool) against the picture the board holds.
#include "tests/boardsim/boardsim_run.h"
#include "tests/support/png_reader.h"
#include "tests/support/process.h"
#include "tests/support/spawned.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <poll.h>
#include <pty.h>
#include <set>
#include <sstream>
#include <sys/prctl.h>
#include <termios.h>
#include <utmp.h>

// Last: Xlib's macros (None, Bool) would clash with the names of the headers above.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace {

constexpr int DISPLAY_FD = 3; // where Xvfb writes the display number it chose
constexpr const char* SCREEN = "1280x1024x24";
constexpr const char* TITLE_START = "boardsim: ";

void redirect(int fd, const std::string& path) {
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(file, fd);
    close(file);
}

// An X server on a free display number, which Xvfb picks and reports.
struct virtual_display {
    virtual_display() {
        int report[2];
        if (pipe2(report, O_CLOEXEC) != 0)
            return;
        server = std::make_unique<spawned>(
            std::vector<std::string>{XVFB, "-displayfd", std::to_string(DISPLAY_FD), "-screen", "0",
                                     SCREEN, "-nolisten", "tcp"},
            [&] {
                // Xvfb ends with the test, however the test ends.
                prctl(PR_SET_PDEATHSIG, SIGKILL);
                dup2(report[1], DISPLAY_FD);
                redirect(STDERR_FILENO, "/dev/null");
            });
        close(report[1]);
        std::string number;
        pollfd ready{report[0], POLLIN, 0};
        char c = 0;
        const auto until = std::chrono::steady_clock::now() + HANG_GUARD;
        while (std::chrono::steady_clock::now() < until && poll(&ready, 1, 100) >= 0) {
            if ((ready.revents & (POLLIN | POLLHUP)) == 0)
                continue;
            if (read(report[0], &c, 1) != 1 || c == '\n')
                break;
            number += c;
        }
        close(report[0]);
        name = ":" + number;
        if (!number.empty())
            connection = XOpenDisplay(name.c_str());
        // A window may go between listing it and asking its name: not an error here.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }
    ~virtual_display() {
        if (connection != nullptr)
            XCloseDisplay(connection);
    }
    virtual_display(const virtual_display&) = delete;
    virtual_display& operator=(const virtual_display&) = delete;

    // The view's window, or 0 while there is none.
    Window view() const {
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        Window found = 0;
        if (XQueryTree(connection, DefaultRootWindow(connection), &root, &parent, &children,
                       &count) == 0)
            return 0;
        for (unsigned i = 0; i < count && found == 0; ++i)
            if (title(children[i]).rfind(TITLE_START, 0) == 0)
                found = children[i];
        XFree(children);
        return found;
    }

    std::string title(Window window) const {
        char* name = nullptr;
        std::string title;
        if (XFetchName(connection, window, &name) != 0 && name != nullptr)
            title = name;
        XFree(name);
        return title;
    }

    // What the window shows, through ImageMagick's screenshot tool.
    rgb_picture screenshot(Window window, const std::string& file) const {
        run_program({IMPORT, "-display", name, "-window", std::to_string(window), "PNG24:" + file},
                    "");
        return read_png(file);
    }

    int width(Window window) const { return attributes(window).width; }
    int height(Window window) const { return attributes(window).height; }

    // A key pressed and let go in the window, as the X server would send it.
    void press(Window window, KeySym key) const {
        XEvent event{};
        event.xkey.window = window;
        event.xkey.root = DefaultRootWindow(connection);
        event.xkey.time = CurrentTime;
        event.xkey.same_screen = True;
        event.xkey.keycode = XKeysymToKeycode(connection, key);
        for (const auto& [type, mask] :
             {std::pair{KeyPress, KeyPressMask}, std::pair{KeyRelease, KeyReleaseMask}}) {
            event.xkey.type = type;
            XSendEvent(connection, window, True, mask, &event);
        }
        XFlush(connection);
    }

    // What the user's dragging of the window's edge comes to.
    void resize(Window window, int width, int height) const {
        XResizeWindow(connection, window, static_cast<unsigned>(width),
                      static_cast<unsigned>(height));
        XFlush(connection);
    }

    // What a window manager sends when the user closes the window.
    void close_window(Window window) const {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(connection, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] =
            static_cast<long>(XInternAtom(connection, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(connection, window, False, NoEventMask, &event);
        XFlush(connection);
    }

    std::unique_ptr<spawned> server;
    std::string name;
    Display* connection = nullptr;

  private:
    XWindowAttributes attributes(Window window) const {
        XWindowAttributes got{};
        XGetWindowAttributes(connection, window, &got);
        return got;
    }
};

// True when shot shows picture fitted into it: centred, at the largest whole
// scale that fits, black around it; each pixel compared at its middle.
bool shows(const rgb_picture& shot, const rgb_picture& picture) {
    if (picture.width == 0 || picture.height == 0)
        return false;
    const int scale = std::min(shot.width / picture.width, shot.height / picture.height);
    if (scale < 1)
        return false;
    const int left = (shot.width - picture.width * scale) / 2;
    const int top = (shot.height - picture.height * scale) / 2;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            if (shot.pixel(left + x * scale + scale / 2, top + y * scale + scale / 2) !=
                picture.pixel(x, y))
                return false;
    const std::string black(3, '\0');
    const auto black_at = [&](int x, int y) { return shot.pixel(x, y) == black; };
    return (left == 0 || (black_at(left / 2, shot.height / 2) &&
                          black_at(shot.width - 1 - left / 2, shot.height / 2))) &&
           (top == 0 || (black_at(shot.width / 2, top / 2) &&
                         black_at(shot.width / 2, shot.height - 1 - top / 2)));
}

// A small picture with a colour of its own in each place: palette entry
// 1 + (x + 3y) % 7 at column x of row y, entry i being (i, 15 - i, 2i % 16).
constexpr int WIDTH = 8;
constexpr int HEIGHT = 4;

int index_at(int x, int y) {
    return 1 + (x + 3 * y) % 7;
}

std::string palette_commands() {
    std::string text;
    for (int i = 1; i <= 7; ++i)
        text += "LUT " + std::to_string(i) + " " + std::to_string(i) + "," +
                std::to_string(15 - i) + "," + std::to_string(2 * i % 16) + "\n";
    return text;
}

// Row y as one row packet of literal values.
std::string row_packet(int y) {
    std::string packet = {'\xd9', static_cast<char>(y),           0, 0, 0, WIDTH - 1,
                          0,      static_cast<char>(0x7f + WIDTH)};
    for (int x = 0; x < WIDTH; ++x)
        packet += static_cast<char>(index_at(x, y));
    return packet;
}

// The picture of rows 0 to rows - 1 as the PNG shows it: row 0 at the bottom.
rgb_picture expected_picture(int rows) {
    rgb_picture picture{WIDTH, rows, {}};
    for (int line = 0; line < rows; ++line)
        for (int x = 0; x < WIDTH; ++x) {
            const int i = index_at(x, rows - 1 - line);
            for (int component : {i, 15 - i, 2 * i % 16})
                picture.rgb.push_back(static_cast<std::uint8_t>(component * 17));
        }
    return picture;
}

// How many children process has: the view, and the command once it runs.
std::size_t children_of(pid_t process) {
    const std::string self = std::to_string(process);
    std::istringstream listed(read_file("/proc/" + self + "/task/" + self + "/children"));
    std::size_t count = 0;
    for (pid_t child = 0; listed >> child;)
        ++count;
    return count;
}

// A stopped X server, continued however the test ends: a client's last
// words to a stopped server would wait for it.
struct frozen_display {
    explicit frozen_display(pid_t server) : pid(server) { kill(pid, SIGSTOP); }
    ~frozen_display() { kill(pid, SIGCONT); }
    frozen_display(const frozen_display&) = delete;
    frozen_display& operator=(const frozen_display&) = delete;
    pid_t pid;
};

std::string stays_open_line(const std::string& command) {
    return "boardsim: " + command +
           " has ended; close the view (or q or Esc in it) or press Ctrl-C to end boardsim\n";
}

class view_test : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_NE(display.connection, nullptr) << "Xvfb did not start"; }

    // argv with the view on the test's display, its error stream into
    // err_file, its standard input input or, when one is given, the terminal
    // whose slave side that is.
    std::unique_ptr<spawned> start(const std::vector<std::string>& argv,
                                   const std::string& input = "/dev/null", int terminal = -1) {
        const std::string err = err_file;
        const std::string show_on = "DISPLAY=" + display.name;
        return std::make_unique<spawned>(argv, [=] {
            if (terminal >= 0) {
                login_tty(terminal); // its own session, in the terminal's foreground
            } else {
                const int in = open(input.c_str(), O_RDONLY);
                dup2(in, STDIN_FILENO);
            }
            redirect(STDERR_FILENO, err);
            putenv(const_cast<char*>(show_on.c_str()));
        });
    }

    std::unique_ptr<spawned> start_boardsim(std::vector<std::string> args,
                                            const std::string& input = "/dev/null") {
        args.insert(args.begin(), stage_bin("boardsim"));
        return start(args, input);
    }

    Window wait_for_view() {
        Window window = 0;
        eventually([&] { return (window = display.view()) != 0; });
        return window;
    }

    bool eventually_shows(Window window, const rgb_picture& picture) {
        return eventually([&] { return shows(display.screenshot(window, shot), picture); });
    }

    bool eventually_titled(Window window, const std::string& title) {
        return eventually([&] { return display.title(window) == title; });
    }

    // Puts bytes into window_file as a PC program would; the file comes a
    // moment after the view, so the first put tries until it is there.
    static bool put(const std::string& window_file, const std::string& bytes) {
        return eventually([&] {
            return run_program({RING_WRITER, hex(bytes)}, "", {"BOARD_WINDOW=" + window_file})
                       .status == 0;
        });
    }

    // A load of rows first to last - 1.
    static std::string rows(int first, int last) {
        std::string packets;
        for (int y = first; y < last; ++y)
            packets += row_packet(y);
        return packets;
    }

    virtual_display display;
    temp_dir dir;
    std::string shot = dir.file("shot.png");
    std::string err_file = dir.file("err");
};

TEST_F(view_test, after_a_load_shows_the_png_until_closed_then_passes_the_status_on) {
    const std::string png = dir.file("board.png");
    auto run = start_boardsim(
        {"--view", "--png", png, "--", stage_bin("bmpload"), SOURCE_DIR "/examples/sample.bmp"});
    const Window window = wait_for_view();
    ASSERT_NE(window, 0u);
    // bmpload ends with the display on, in text mode: the board's title then
    // says so, without the path of a window that is boardsim's own.
    ASSERT_TRUE(eventually_titled(window, "boardsim: display on, text mode, 120 rows received"))
        << display.title(window);
    // The picture reaches its file while the board reads on.
    ASSERT_TRUE(eventually([&] { return read_png(png).width == 160; }));
    const rgb_picture picture = read_png(png);
    EXPECT_TRUE(eventually_shows(window, picture));
    // bmpload has ended, the view stays.
    EXPECT_TRUE(
        eventually([&] { return read_file(err_file) == stays_open_line(stage_bin("bmpload")); }));
    EXPECT_EQ(waitpid(run->pid, nullptr, WNOHANG), 0);

    display.close_window(window);
    EXPECT_EQ(run->wait_for_exit(), 0);
    EXPECT_EQ(read_png(png).rgb, picture.rgb);
    EXPECT_EQ(read_file(err_file), stays_open_line(stage_bin("bmpload")));
}

struct closing_key {
    KeySym key;
    const char* name;
};

void PrintTo(const closing_key& c, std::ostream* os) {
    *os << c.name;
}

struct view_key_test : view_test, ::testing::WithParamInterface<closing_key> {};

TEST_P(view_key_test, closes_the_view_after_the_command_and_passes_its_status_on) {
    auto run = start_boardsim({"--view", "--", "sh", "-c", "exit 3"});
    const Window window = wait_for_view();
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(eventually([&] { return read_file(err_file) == stays_open_line("sh"); }))
        << read_file(err_file);
    display.press(window, GetParam().key);
    EXPECT_EQ(run->wait_for_exit(), 3);
    EXPECT_EQ(display.view(), 0u);
}

INSTANTIATE_TEST_SUITE_P(keys, view_key_test,
                         ::testing::Values(closing_key{XK_q, "q"}, closing_key{XK_Escape, "Esc"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The window at the scale chosen for the frame's width, or the one given.
struct scale_case {
    const char* name;
    std::vector<std::string> options;
    int width; // of the window for a frame WIDTH pixels wide
};

void PrintTo(const scale_case& c, std::ostream* os) {
    *os << c.name;
}

struct view_scale_test : view_test, ::testing::WithParamInterface<scale_case> {};

TEST_P(view_scale_test, keeps_the_width_of_the_first_row_while_the_window_grows) {
    const std::string window_file = dir.file("window");
    std::vector<std::string> args = {"--view", "--rate", "2000", "--window", window_file};
    args.insert(args.end(), GetParam().options.begin(), GetParam().options.end());
    auto run = start_boardsim(args);
    const Window window = wait_for_view();
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(put(window_file, palette_commands() + "CX\n" + rows(0, 2)));
    ASSERT_TRUE(eventually_shows(window, expected_picture(2)));
    EXPECT_EQ(display.width(window), GetParam().width);
    const int first_height = display.height(window);

    constexpr int TALL = 12;
    ASSERT_TRUE(put(window_file, rows(2, TALL) + "CA\n"));
    std::set<int> widths;
    EXPECT_TRUE(eventually([&] {
        widths.insert(display.width(window));
        return shows(display.screenshot(window, shot), expected_picture(TALL));
    }));
    EXPECT_EQ(widths, std::set<int>{GetParam().width});
    EXPECT_EQ(display.height(window), first_height * TALL / 2);
    kill(run->pid, SIGTERM);
    EXPECT_EQ(run->wait_for_exit(), 0);
}

// On the test's 1280-pixel screen a chosen scale leaves the picture at most
// half as wide.
INSTANTIATE_TEST_SUITE_P(scales, view_scale_test,
                         ::testing::Values(scale_case{"chosen", {}, 640},
                                           scale_case{"given", {"--scale", "5"}, 5 * WIDTH}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(view_test, resized_by_the_user_keeps_that_size_and_fits_the_frame_into_it) {
    const std::string window_file = dir.file("window");
    auto run = start_boardsim({"--view", "--window", window_file});
    const Window window = wait_for_view();
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(put(window_file, palette_commands() + "CX\n" + rows(0, HEIGHT)));
    ASSERT_TRUE(eventually_shows(window, expected_picture(HEIGHT)));

    // Neither a whole multiple of the frame nor of its proportions: black beside it.
    display.resize(window, 500, 300);
    EXPECT_TRUE(eventually([&] {
        const rgb_picture seen = display.screenshot(window, shot);
        return seen.width == 500 && seen.height == 300 && shows(seen, expected_picture(HEIGHT));
    }));
    // Rows that come later change the frame, not the window.
    ASSERT_TRUE(put(window_file, rows(HEIGHT, HEIGHT + 2) + "CA\n"));
    EXPECT_TRUE(eventually([&] {
        const rgb_picture seen = display.screenshot(window, shot);
        return seen.width == 500 && seen.height == 300 && shows(seen, expected_picture(HEIGHT + 2));
    }));
    kill(run->pid, SIGTERM);
    EXPECT_EQ(run->wait_for_exit(), 0);
}

TEST_F(view_test, during_a_load_shows_the_rows_received_and_not_the_rest) {
    const std::string window_file = dir.file("window");
    const std::string png = dir.file("board.png");
    auto run =
        start_boardsim({"--view", "--rate", "100000", "--window", window_file, "--png", png});
    const Window window = wait_for_view();
    ASSERT_NE(window, 0u);
    const std::string board_window = "BOARD_WINDOW=" + window_file;
    // The window file comes a moment after the view: the first put tries until it is there.
    const auto put = [&](const std::string& bytes) {
        return eventually([&] {
            return run_program({RING_WRITER, hex(bytes)}, "", {board_window}).status == 0;
        });
    };

    ASSERT_TRUE(put("DI 0\n" + palette_commands() + "CX\n" + row_packet(0) + row_packet(1)));
    EXPECT_TRUE(eventually_titled(window, "boardsim: display off, binary mode, 2 rows received, "
                                          "window " +
                                              window_file))
        << display.title(window);
    EXPECT_TRUE(eventually_shows(window, expected_picture(2)));

    ASSERT_TRUE(put(row_packet(2) + row_packet(3) + "CA\nDI 1\n"));
    EXPECT_TRUE(eventually_titled(window, "boardsim: display on, text mode, 4 rows received, "
                                          "window " +
                                              window_file))
        << display.title(window);
    EXPECT_TRUE(eventually_shows(window, expected_picture(HEIGHT)));
    EXPECT_TRUE(eventually([&] { return read_png(png).rgb == expected_picture(HEIGHT).rgb; }));

    kill(run->pid, SIGINT);
    EXPECT_EQ(run->wait_for_exit(), 0);
    EXPECT_EQ(display.view(), 0u);
}

// A row written past a gap: the rows of the gap, never written, show palette
// entry 0 as the PNG does.
TEST_F(view_test, rows_never_written_inside_the_area_show_palette_entry_0) {
    const std::string window_file = dir.file("window");
    const std::string png = dir.file("board.png");
    auto run = start_boardsim({"--view", "--window", window_file, "--png", png});
    const Window window = wait_for_view();
    ASSERT_NE(window, 0u);
    const auto put = [&](const std::string& bytes) {
        return eventually([&] {
            return run_program({RING_WRITER, hex(bytes)}, "", {"BOARD_WINDOW=" + window_file})
                       .status == 0;
        });
    };
    ASSERT_TRUE(put("LUT 0 9,9,9\n" + palette_commands() + "CX\n" + row_packet(0) + row_packet(1)));
    EXPECT_TRUE(eventually_shows(window, expected_picture(2)));
    ASSERT_TRUE(put(row_packet(3) + "CA\nDI 1\n"));
    EXPECT_TRUE(eventually([&] { return read_png(png).height == HEIGHT; }));
    EXPECT_TRUE(eventually_shows(window, read_png(png)));
    kill(run->pid, SIGINT);
    EXPECT_EQ(run->wait_for_exit(), 0);
}

// The arguments that load the sample through bmpload, slowly enough that
// the display can be taken from the view in the middle, with the record and
// the picture in dir.
std::vector<std::string> slow_sample_load(const temp_dir& dir) {
    return {"--view",
            "--rate",
            "5000",
            "--record",
            dir.file("rec"),
            "--png",
            dir.file("board.png"),
            "--",
            stage_bin("bmpload"),
            SOURCE_DIR "/examples/sample.bmp"};
}

// The record and the picture of a run of args to the end, without a view.
struct load_outputs {
    std::string record;
    std::vector<std::uint8_t> rgb;
};

load_outputs outputs_without_view(std::vector<std::string> args) {
    temp_dir dir;
    args.erase(args.begin(), std::find(args.begin(), args.end(), "--"));
    const std::vector<std::string> front = {stage_bin("boardsim"), "--record", dir.file("rec"),
                                            "--png", dir.file("board.png")};
    args.insert(args.begin(), front.begin(), front.end());
    EXPECT_EQ(run_program(args, "").status, 0);
    return {read_file(dir.file("rec")), read_png(dir.file("board.png")).rgb};
}

load_outputs outputs_of(const temp_dir& dir) {
    return {read_file(dir.file("rec")), read_png(dir.file("board.png")).rgb};
}

bool operator==(const load_outputs& a, const load_outputs& b) {
    return a.record == b.record && a.rgb == b.rgb;
}

// The one line that boardsim says of a view that ended in the middle.
bool one_line_of_a_view_that_ended(const std::string& err, const std::string& why) {
    const std::string start = "boardsim: --view: " + why;
    const std::string end = "; serving goes on without the view\n";
    return err.rfind(start, 0) == 0 && err.size() >= start.size() + end.size() &&
           err.compare(err.size() - end.size(), end.size(), end) == 0 &&
           std::count(err.begin(), err.end(), '\n') == 1;
}

// The X server goes away in the middle of a load: the view closes, the
// board serves on, and bmpload, the record, the picture and the private
// window end as they would without a view.
TEST_F(view_test, losing_the_display_during_a_load_closes_the_view_and_the_board_serves_on) {
    temp_dir runtime;
    setenv("XDG_RUNTIME_DIR", runtime.path.c_str(), 1);
    const std::vector<std::string> args = slow_sample_load(dir);
    const load_outputs expected = outputs_without_view(args);
    auto run = start_boardsim(args);
    const Window window = wait_for_view();
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(eventually([&] {
        return display.title(window).find("binary mode") != std::string::npos;
    })) << "the rows never began";
    XCloseDisplay(display.connection);
    display.connection = nullptr;
    kill(display.server->pid, SIGKILL);
    display.server->wait_for_exit();
    EXPECT_EQ(run->wait_for_exit(), 0);
    EXPECT_TRUE(outputs_of(dir) == expected);
    EXPECT_EQ(read_file(err_file), "boardsim: --view: the connection to the display broke; "
                                   "serving goes on without the view\n");
    EXPECT_TRUE(std::filesystem::is_empty(runtime.path)) << "the private window is left behind";
}

// Another X client destroys the view's window in the middle of a load
// (xdotool windowclose does): the view ends with one line, and bmpload on
// its terminal, the record and the picture end as they would without it.
TEST_F(view_test, whose_window_another_client_destroys_during_a_load_ends_alone) {
    const std::vector<std::string> args = slow_sample_load(dir);
    const load_outputs expected = outputs_without_view(args);
    int terminal = -1;
    int slave = -1;
    ASSERT_EQ(openpty(&terminal, &slave, nullptr, nullptr, nullptr), 0);
    termios found{};
    tcgetattr(slave, &found);
    std::vector<std::string> argv = {stage_bin("boardsim")};
    argv.insert(argv.end(), args.begin(), args.end());
    auto run = start(argv, "", slave);
    const Window window = wait_for_view();
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(eventually([&] {
        return display.title(window).find("binary mode") != std::string::npos;
    })) << "the rows never began";
    XDestroyWindow(display.connection, window);
    XFlush(display.connection);
    // bmpload swallows keys during the rows; the first after them ends its wait.
    int status = -1;
    EXPECT_TRUE(eventually([&] {
        char seen[256];
        pollfd output{terminal, POLLIN, 0};
        while (poll(&output, 1, 0) > 0 && read(terminal, seen, sizeof seen) > 0) {
        }
        EXPECT_EQ(write(terminal, "x", 1), 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return (status = run->exit_status_now()) >= 0;
    }));
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(outputs_of(dir) == expected);
    EXPECT_TRUE(
        one_line_of_a_view_that_ended(read_file(err_file), "the display refused a request ("))
        << read_file(err_file);
    termios left{};
    tcgetattr(slave, &left);
    EXPECT_EQ(left.c_lflag, found.c_lflag) << "the terminal's modes are not as found";
    close(terminal);
    close(slave);
}

// The X server stops answering in the middle of a load: the board serves
// on, and a stop signal ends boardsim at once, its picture written and the
// view, stuck on the display, ended with it.
TEST_F(view_test, on_a_display_that_stops_answering_ends_with_boardsim) {
    const std::string window_file = dir.file("window");
    const std::string png = dir.file("board.png");
    auto run = start_boardsim({"--view", "--window", window_file, "--png", png});
    const Window window = wait_for_view();
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(put(window_file, palette_commands() + "CX\n" + rows(0, 2)));
    ASSERT_TRUE(eventually_shows(window, expected_picture(2)));
    std::optional<frozen_display> frozen(std::in_place, display.server->pid);
    // Hand-overs that the view cannot draw, until it is stuck on the display.
    for (int last = 3; last <= HEIGHT; ++last)
        ASSERT_TRUE(put(window_file, rows(last - 1, last)));
    ASSERT_TRUE(put(window_file, "CA\nDI 1\n"));
    EXPECT_TRUE(eventually([&] { return read_png(png).rgb == expected_picture(HEIGHT).rgb; }));
    kill(run->pid, SIGTERM);
    EXPECT_EQ(run->wait_for_exit(), 0);
    EXPECT_EQ(read_png(png).rgb, expected_picture(HEIGHT).rgb);
    // A view still alive would be drawing again once the display answers.
    frozen.reset();
    EXPECT_TRUE(eventually([&] { return display.view() == 0; })) << "the view outlived boardsim";
}

// Closing the view ends boardsim as a stop signal does, though SIGINT was
// ignored when it started (a script's background job): alone, after its
// command, and during it (passed on as SIGTERM, which the command takes).
enum class closed_when { alone, after_the_command, during_the_command };

struct ignored_interrupt_case {
    const char* name;
    closed_when when;
    int status;
};

void PrintTo(const ignored_interrupt_case& c, std::ostream* os) {
    *os << c.name;
}

struct view_closed_test : view_test, ::testing::WithParamInterface<ignored_interrupt_case> {};

TEST_P(view_closed_test, with_sigint_ignored_at_start_ends_boardsim) {
    const ignored_interrupt_case& c = GetParam();
    const std::string window_file = dir.file("window");
    const std::string started = dir.file("started");
    std::vector<std::string> argv = {"/bin/sh", "-c", "trap '' INT; exec \"$0\" \"$@\"",
                                     stage_bin("boardsim"), "--view"};
    // What boardsim says before the view is closed; the shell has become boardsim.
    std::string said;
    if (c.when == closed_when::alone) {
        argv.insert(argv.end(), {"--window", window_file});
    } else if (c.when == closed_when::after_the_command) {
        argv.insert(argv.end(), {"--", "sh", "-c", "exit 3"});
        said = stays_open_line("sh");
    } else {
        argv.insert(argv.end(), {"--", "sh", "-c", "touch '" + started + "'; exec sleep 30"});
    }
    auto run = start(argv);
    if (c.when == closed_when::alone)
        said = "boardsim: serving window " + window_file + "; stop with kill " +
               std::to_string(run->pid) + "\n";
    const Window window = wait_for_view();
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(eventually([&] { return read_file(err_file) == said; })) << read_file(err_file);
    if (c.when == closed_when::during_the_command) {
        ASSERT_TRUE(eventually([&] { return std::filesystem::exists(started); }));
    }
    display.close_window(window);
    EXPECT_EQ(run->wait_for_exit(), c.status);
    EXPECT_EQ(read_file(err_file), said);
}

INSTANTIATE_TEST_SUITE_P(
    runs, view_closed_test,
    ::testing::Values(ignored_interrupt_case{"alone", closed_when::alone, 0},
                      ignored_interrupt_case{"after_the_command", closed_when::after_the_command,
                                             3},
                      ignored_interrupt_case{"during_the_command", closed_when::during_the_command,
                                             128 + SIGTERM}),
    [](const auto& info) { return std::string(info.param.name); });

// A stop signal that reaches boardsim while its command runs ends boardsim
// once the command has ended: the view does not wait to be closed.
TEST_F(view_test, does_not_wait_to_be_closed_after_a_stop_signal_ended_the_command) {
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
        auto run = start_boardsim({"--view", "--", "sh", "-c", "exec sleep 30"});
        ASSERT_NE(wait_for_view(), 0u);
        ASSERT_TRUE(eventually([&] { return children_of(run->pid) == 2; }));
        kill(run->pid, signal);
        EXPECT_EQ(run->wait_for_exit(), 128 + signal) << strsignal(signal);
        EXPECT_TRUE(eventually([&] { return display.view() == 0; }));
    }
}

// A display that does not answer holds the view's opening: a stop signal
// still ends boardsim, and its private window is removed.
TEST_F(view_test, that_cannot_open_on_a_frozen_display_is_ended_by_a_stop_signal) {
    temp_dir runtime;
    setenv("XDG_RUNTIME_DIR", runtime.path.c_str(), 1);
    kill(display.server->pid, SIGSTOP);
    auto run = start_boardsim({"--view", "--", "touch", dir.file("ran")});
    ASSERT_TRUE(eventually([&] { return !std::filesystem::is_empty(runtime.path); }));
    kill(run->pid, SIGTERM);
    EXPECT_EQ(run->wait_for_exit(), 128 + SIGTERM);
    kill(display.server->pid, SIGCONT);
    EXPECT_FALSE(std::filesystem::exists(dir.file("ran")));
    EXPECT_TRUE(std::filesystem::is_empty(runtime.path)) << "the private window is left behind";
}

// No display, or one that cannot be reached: one line and status 1 before
// anything else happens.
TEST(view, without_a_display_fails_at_start) {
    temp_dir dir;
    const std::string window_file = dir.file("window");
    const std::vector<std::vector<std::string>> runs = {
        {stage_bin("boardsim"), "--view", "--window", window_file},
        {stage_bin("boardsim"), "--view", "--", "sh", "-c", "echo ran"},
    };
    // No X server listens on a display of this number: its socket is not there.
    const std::string unreachable = ":" + std::to_string(60000 + getpid() % 5000);
    const struct {
        std::string display;
        std::string said;
    } displays[] = {
        {"", "boardsim: --view: no window on the display: no display (DISPLAY is not set)\n"},
        {unreachable, "boardsim: --view: no window on the display: the display " + unreachable +
                          " could not be reached\n"},
    };
    for (const auto& shown_on : displays)
        for (const auto& argv : runs) {
            const run_result run =
                run_program(argv, "", {"DISPLAY=" + shown_on.display, "WAYLAND_DISPLAY="});
            EXPECT_EQ(run.status, 1) << argv.back();
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(run.err, shown_on.said);
        }
    EXPECT_FALSE(std::ifstream(window_file).good());
}

} // namespace
