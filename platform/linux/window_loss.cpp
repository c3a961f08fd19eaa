#include "platform/linux/window_loss.h"

#include "ground/format.h"
#include "platform/linux/board_generation.h"
#include "platform/linux/terminal.h"
#include "platform/window_bytes.h"

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace boardtools {

namespace {

constexpr int FAILED = 1;
constexpr const char* CUT_REASON = ": changed size while in use\n";
constexpr const char* UNSERVED_REASON = ": not served by any boardsim\n";
constexpr const char* REPLACED_REASON = ": its boardsim was replaced while in use\n";
constexpr std::chrono::milliseconds LOOK_INTERVAL{100};

// What the handler needs, set before it can run.
const char* program_name = "";
char window_name[PATH_MAX];
volatile std::uint8_t* window_base = nullptr;
std::size_t window_size = 0;
volatile std::sig_atomic_t* stop_on_loss = nullptr;
volatile std::sig_atomic_t lost = 0;

// The file watched besides its mapping.
struct watched_file {
    int fd = -1;
    off_t address = 0; // where the window lies in it
    window_side side = window_side::pc;
    std::chrono::steady_clock::time_point next_look{};
    // The PC side's count of the boards that served the window, once one
    // was seen serving it; nullptr where the window holds no count.
    volatile std::uint8_t* boards = nullptr;
    bool board_seen = false;
    std::uint16_t board = 0;
};
watched_file watched;

// In one write, so that the line never mixes with another process's on a
// shared stream; text_builder neither allocates nor locks.
void tell_window_lost(const char* reason) {
    char line[PATH_MAX + 128];
    text_builder text(line, sizeof line);
    text.text(program_name).text(": window ").text(window_name).text(reason);
    const ssize_t written = write(STDERR_FILENO, text.view().data(), text.view().size());
    static_cast<void>(written);
}

bool in_window(const void* address) {
    const auto* at = static_cast<const volatile std::uint8_t*>(address);
    return window_base != nullptr && at >= window_base && at < window_base + window_size;
}

// Tells that the window is lost, for reason, and ends its use: a PC program
// ends with status 1, the emulator stops serving. Async-signal-safe.
void lose_window(const char* reason) {
    leave_key_mode();
    tell_window_lost(reason);
    if (stop_on_loss == nullptr)
        _exit(FAILED);
    // Zeros in place of the window let the access that faulted, and every
    // later one, complete: the serving then ends at its next look at stop.
    void* base = const_cast<std::uint8_t*>(window_base);
    if (mmap(base, window_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1,
             0) == MAP_FAILED)
        _exit(FAILED);
    lost = 1;
    *stop_on_loss = 1;
}

// A fault elsewhere is the program's own: the default action ends it when
// the access runs again.
void on_bus(int, siginfo_t* info, void*) {
    if (!in_window(info->si_addr)) {
        leave_key_mode();
        struct sigaction action {};
        action.sa_handler = SIG_DFL;
        sigemptyset(&action.sa_mask);
        sigaction(SIGBUS, &action, nullptr);
        return;
    }
    lose_window(CUT_REASON);
}

bool cut_short() {
    struct stat st {};
    return fstat(watched.fd, &st) == 0 &&
           st.st_size < watched.address + static_cast<off_t>(window_size);
}

bool served() {
    return window_side_held(watched.fd, watched.address, window_side::board);
}

// The board that serves the window now is the one seen first, while one
// serves it: the first is seen at the start, or at the first look that finds
// one serving it when none did.
bool board_replaced() {
    if (watched.boards == nullptr)
        return false;
    const std::uint16_t now = board_generation(watched.boards).load();
    if (!watched.board_seen) {
        watched.board_seen = true;
        watched.board = now;
    }
    return now != watched.board;
}

} // namespace

bool watch_window(const char* program, volatile std::uint8_t* base, std::size_t size,
                  const std::string& path, volatile std::sig_atomic_t* stop) {
    program_name = program;
    std::snprintf(window_name, sizeof window_name, "%s", path.c_str());
    window_base = base;
    window_size = size;
    stop_on_loss = stop;
    struct sigaction action {};
    action.sa_sigaction = on_bus;
    action.sa_flags = SA_SIGINFO;
    return sigemptyset(&action.sa_mask) == 0 && sigaction(SIGBUS, &action, nullptr) == 0;
}

bool window_lost() {
    return lost != 0;
}

void watch_window_file(int fd, off_t address, window_side side) {
    watched = {fd, address, side, {}, nullptr, false, 0};
    // The lock is looked at first: a board that holds it has counted itself.
    if (side == window_side::pc && window_size >= BOARD_GENERATION_END) {
        watched.boards = window_base;
        if (served())
            static_cast<void>(board_replaced());
    }
}

void look_at_window() {
    if (watched.fd < 0 || lost != 0)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (now < watched.next_look)
        return;
    watched.next_look = now + LOOK_INTERVAL;
    if (cut_short())
        lose_window(CUT_REASON);
    else if (watched.side == window_side::pc && !served())
        lose_window(UNSERVED_REASON);
    else if (watched.side == window_side::pc && board_replaced())
        lose_window(REPLACED_REASON);
}

void check_window_cut() {
    if (watched.fd >= 0 && lost == 0 && cut_short())
        lose_window(CUT_REASON);
}

void last_look_at_window() {
    check_window_cut();
    if (watched.fd >= 0 && lost == 0 && watched.board_seen && board_replaced())
        lose_window(REPLACED_REASON);
}

// A window file cut short forgets what is written past its new end: that
// is told as the cut it is. Standard output is written out on the way, so
// that the echo already shown stays whole.
void end_window_forgets(const char* program) {
    check_window_cut();
    leave_key_mode();
    std::fprintf(stderr, "%s: window %s: no board memory answers there\n", program, window_name);
    std::exit(FAILED);
}

} // namespace boardtools
