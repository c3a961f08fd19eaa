#include "platform/window_loss.h"

#include "ground/format.h"
#include "platform/terminal.h"
#include "platform/window_bytes.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

namespace boardtools {

namespace {

constexpr int FAILED = 1;
constexpr const char* LOST_REASON = ": changed size while in use\n";

// What the handler needs, set before it can run.
const char* program_name = "";
char window_name[PATH_MAX];
volatile std::uint8_t* window_base = nullptr;
std::size_t window_size = 0;
volatile std::sig_atomic_t* stop_on_loss = nullptr;
volatile std::sig_atomic_t lost = 0;

// In one write, so that the line never mixes with another process's on a
// shared stream; text_builder neither allocates nor locks.
void tell_window_lost() {
    char line[PATH_MAX + 128];
    text_builder text(line, sizeof line);
    text.text(program_name).text(": window ").text(window_name).text(LOST_REASON);
    const ssize_t written = write(STDERR_FILENO, text.view().data(), text.view().size());
    static_cast<void>(written);
}

bool in_window(const void* address) {
    const auto* at = static_cast<const volatile std::uint8_t*>(address);
    return window_base != nullptr && at >= window_base && at < window_base + window_size;
}

// A fault elsewhere is the program's own: the default action ends it when
// the access runs again.
void on_bus(int, siginfo_t* info, void*) {
    leave_key_mode();
    if (!in_window(info->si_addr)) {
        struct sigaction action {};
        action.sa_handler = SIG_DFL;
        sigemptyset(&action.sa_mask);
        sigaction(SIGBUS, &action, nullptr);
        return;
    }
    tell_window_lost();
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

// Standard output is written out on the way, so that the echo already
// shown stays whole.
void end_window_forgets(const char* program) {
    leave_key_mode();
    std::fprintf(stderr, "%s: window %s: no board memory answers there\n", program, window_name);
    std::exit(FAILED);
}

} // namespace boardtools
