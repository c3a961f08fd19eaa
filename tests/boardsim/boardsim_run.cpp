#include "tests/boardsim/boardsim_run.h"

#include "tests/support/png_reader.h"

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdexcept>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>

using namespace boardtools;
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

run_result boardsim(std::vector<std::string> args, const std::vector<std::string>& env) {
    args.insert(args.begin(), stage_bin("boardsim"));
    return run_program(args, "", env);
}

run_result serve_bytes(std::vector<std::string> options, const std::string& bytes) {
    options.insert(options.end(), {"--", RING_WRITER, hex(bytes)});
    return boardsim(options);
}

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

namespace {

std::string u16(int value) {
    return {static_cast<char>(value & 0xff), static_cast<char>(value >> 8)};
}

const std::string RED = "\xff\x00\x00"s;
const std::string GREEN = "\x00\xff\x00"s;
const std::string BLACK = "\x00\x00\x00"s;
const std::string DARK_BLUE = "\x00\x00\x99"s;

} // namespace

std::string row_packet(int y, int first_x, int last_x, const std::string& runs) {
    std::string packet = "\xd9";
    return packet + u16(y) + u16(first_x) + u16(last_x) + runs;
}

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

namespace {

std::vector<std::string> boardsim_argv(const std::string& program,
                                       const std::vector<std::string>& args) {
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

// A child's setup: standard error into err_file, then setup.
std::function<void()> err_into(const std::string& err_file, const std::function<void()>& setup) {
    return [err_file, &setup] {
        const int err = open(err_file.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        dup2(err, 2);
        setup();
    };
}

} // namespace

started_boardsim::started_boardsim(const temp_dir& dir, const std::vector<std::string>& args,
                                   const std::function<void()>& setup, const std::string& program)
    : spawned(boardsim_argv(program, args), err_into(dir.file("err"), setup)),
      err_file(dir.file("err")) {}

std::string started_boardsim::err() const {
    return read_file(err_file);
}

bool started_boardsim::until_err_is(const std::string& text) const {
    return eventually([&] { return err() == text; });
}

bool started_boardsim::until_err_holds(const std::string& text) const {
    return eventually([&] { return err().find(text) != std::string::npos; });
}

namespace {

// The window at path mapped as the PC's, once a board serves it; none when
// the guard ran out first.
mapped_window map_when_served(const std::string& path) {
    const auto deadline = std::chrono::steady_clock::now() + HANG_GUARD;
    for (;;) {
        const result<mapped_window> reached = map_window(path, window_side::pc);
        if (reached || std::chrono::steady_clock::now() >= deadline)
            return reached ? reached.value() : mapped_window{};
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

} // namespace

pc_side::pc_side(const std::string& window) : mapped_(map_when_served(window)) {
    if (mapped_.base != nullptr)
        link_.emplace(window_bytes(mapped_.base, mapped_.bell.publisher()), put_policy::waiting,
                      "test");
}

pc_side::~pc_side() {
    if (mapped_.base != nullptr)
        munmap(const_cast<std::uint8_t*>(mapped_.base), mapped_.size);
    if (mapped_.file >= 0)
        close(mapped_.file);
}

void pc_side::put(const std::string& bytes) {
    link_put_string(*link_, bytes);
}

std::string pc_side::out_line() {
    return await_line(*link_, link_get_out);
}

std::string await_line(pc_link& link, int (*get)(pc_link&)) {
    std::string line;
    eventually([&] {
        for (int byte = get(link); byte != LINK_EMPTY; byte = get(link)) {
            line += static_cast<char>(byte);
            if (byte == '\n')
                return true;
        }
        return false;
    });
    return line;
}

output_pipe::output_pipe() {
    if (pipe2(fds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
}

output_pipe::~output_pipe() {
    for (int fd : fds)
        if (fd >= 0)
            close(fd);
}

std::function<void()> output_pipe::as_stdout() {
    return [this] { dup2(fds[1], 1); };
}

std::function<void()> output_pipe::as_stderr() {
    return [this] { dup2(fds[1], 2); };
}

std::string output_pipe::read_line() {
    close(fds[1]);
    fds[1] = -1;
    std::string line;
    char c;
    while (readable() && read(fds[0], &c, 1) == 1 && c != '\n')
        line += c;
    return line;
}

std::string output_pipe::read_rest() {
    std::string rest;
    char c;
    while (readable() && read(fds[0], &c, 1) == 1)
        rest += c;
    return rest;
}

void output_pipe::stop_reading() {
    close(fds[0]);
    fds[0] = -1;
}

bool output_pipe::readable() {
    pollfd ready{fds[0], POLLIN, 0};
    const auto guard = std::chrono::duration_cast<std::chrono::milliseconds>(HANG_GUARD);
    return poll(&ready, 1, static_cast<int>(guard.count())) == 1;
}

held_reader::held_reader(int read_end) : fd(read_end) {
    fcntl(fd, F_SETPIPE_SZ, 4096);
}

held_reader::~held_reader() {
    close(fd);
}

std::string held_reader::read_picture() const {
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

int held_named_pipe(const std::string& path) {
    if (mkfifo(path.c_str(), 0600) != 0)
        throw std::runtime_error("mkfifo failed");
    return open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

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

const std::string INTERRUPTED = ": write interrupted by a stop signal, not completed\n";
