#include "platform/linux/window_loss.h"

#include "ground/format.h"
#include "platform/linux/board_generation.h"
#include "platform/linux/terminal.h"
#include "platform/reason.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace boardtools {

namespace {

constexpr int FAILED = 1;
constexpr failure CUT{"window", cause::window_cut};
constexpr std::chrono::milliseconds LOOK_INTERVAL{100};

// What the handler needs, set before it can run.
const char* program_name = "";
char watched_name[PATH_MAX];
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

// The handler's line, as the programs make theirs: in one write, so that it
// never mixes with another process's on a shared stream; text_builder
// neither allocates nor locks, and the reason of a cause of ours is a
// literal.
void tell_window_cut() {
    char line[PATH_MAX + 128];
    text_builder text(line, sizeof line);
    text.text(program_name).text(": window ").text(watched_name);
    text.text(": ").text(reason_text(CUT)).text("\n");
    const ssize_t written = write(STDERR_FILENO, text.view().data(), text.view().size());
    static_cast<void>(written);
}

bool in_window(const void* address) {
    const auto* at = static_cast<const volatile std::uint8_t*>(address);
    return window_base != nullptr && at >= window_base && at < window_base + window_size;
}

// Ends the window's use: with a stop, zeros in place of the window let the
// access that faulted, and every later one, complete, and the serving ends
// at its next look at stop. False when the zeros could not be put there.
// Async-signal-safe.
bool end_window_use() {
    lost = 1;
    if (stop_on_loss == nullptr)
        return true;
    void* base = const_cast<std::uint8_t*>(window_base);
    if (mmap(base, window_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1,
             0) == MAP_FAILED)
        return false;
    *stop_on_loss = 1;
    return true;
}

// A look that finds the window lost ends its use as a fault in it does, and
// gives the failure to its caller to tell. A board side whose window cannot
// read as zeros goes on with the mapping: the next access past the cut
// faults, and the handler then ends the program.
result<void> lose_window(cause why) {
    static_cast<void>(end_window_use());
    return failure{"window", why};
}

// A fault in the window is told here, for there is no program to ask: a PC
// program ends with status 1, the emulator stops serving. A fault elsewhere
// is the program's own: the default action ends it when the access runs
// again.
void on_bus(int, siginfo_t* info, void*) {
    leave_key_mode();
    if (!in_window(info->si_addr)) {
        struct sigaction action {};
        action.sa_handler = SIG_DFL;
        sigemptyset(&action.sa_mask);
        sigaction(SIGBUS, &action, nullptr);
        return;
    }
    tell_window_cut();
    if (stop_on_loss == nullptr || !end_window_use())
        _exit(FAILED);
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

result<void> watch_window(const char* program, volatile std::uint8_t* base, std::size_t size,
                          const std::string& path, volatile std::sig_atomic_t* stop) {
    program_name = program;
    std::snprintf(watched_name, sizeof watched_name, "%s", path.c_str());
    window_base = base;
    window_size = size;
    stop_on_loss = stop;
    struct sigaction action {};
    action.sa_sigaction = on_bus;
    action.sa_flags = SA_SIGINFO;
    if (sigemptyset(&action.sa_mask) != 0 || sigaction(SIGBUS, &action, nullptr) != 0)
        return failure{"sigaction", errno};
    return {};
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

result<void> look_at_window() {
    if (watched.fd < 0 || lost != 0)
        return {};
    const auto now = std::chrono::steady_clock::now();
    if (now < watched.next_look)
        return {};
    watched.next_look = now + LOOK_INTERVAL;
    if (cut_short())
        return lose_window(cause::window_cut);
    if (watched.side == window_side::pc && !served())
        return lose_window(cause::window_unserved);
    if (watched.side == window_side::pc && board_replaced())
        return lose_window(cause::board_replaced);
    return {};
}

result<void> check_window_cut() {
    if (watched.fd >= 0 && lost == 0 && cut_short())
        return lose_window(cause::window_cut);
    return {};
}

result<void> last_look_at_window() {
    TRY(check_window_cut());
    if (watched.fd >= 0 && lost == 0 && watched.board_seen && board_replaced())
        return lose_window(cause::board_replaced);
    return {};
}

} // namespace boardtools
