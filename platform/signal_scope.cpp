#include "platform/signal_scope.h"

#include "link/format.h"
#include "platform/stop_deferral.h"
#include "platform/terminal.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace boardtools {

namespace {

constexpr int STOP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int FAILED = 1;
constexpr const char* CUT_REASON = ": changed size while in use\n";
constexpr const char* UNSERVED_REASON = ": not served by any boardsim\n";

// What the handlers need, set before they can run.
const char* program_name = "";
char window_name[PATH_MAX];
volatile std::uint8_t* window_base = nullptr;
std::size_t window_size = 0;
volatile std::sig_atomic_t* stop_on_loss = nullptr;
volatile std::sig_atomic_t lost = 0;
volatile std::sig_atomic_t continued = 0;

[[noreturn]] void fail(const char* call) {
    std::fprintf(stderr, "%s: %s: %s\n", program_name, call, std::strerror(errno));
    std::exit(FAILED);
}

// For the handlers, where a failure has nowhere to be told.
void set_action(int signal_number, void (*handler)(int), int flags = 0) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = flags;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
}

// In one write, so that the line never mixes with another process's on a
// shared stream; text_builder neither allocates nor locks.
void tell_window_lost(const char* reason) {
    char line[PATH_MAX + 128];
    text_builder text(line, sizeof line);
    text.text(program_name).text(": window ").text(window_name).text(reason);
    const ssize_t written = write(STDERR_FILENO, text.view().data(), text.view().size());
    static_cast<void>(written);
}

void on_stop(int signal_number) {
    if (!hold_stop(signal_number))
        end_by_signal(signal_number);
}

void on_pipe(int signal_number) {
    end_by_signal(signal_number);
}

void on_job_stop(int) {
    const int saved_errno = errno;
    leave_key_mode();
    // SA_NODEFER leaves the signal unblocked: the raise stops the process
    // here, by the default action, until SIGCONT.
    set_action(SIGTSTP, SIG_DFL);
    raise(SIGTSTP);
    set_action(SIGTSTP, on_job_stop, SA_NODEFER | SA_RESTART);
    // In an orphaned process group the stop is discarded and no SIGCONT comes.
    resume_key_mode();
    errno = saved_errno;
}

void on_continue(int) {
    const int saved_errno = errno;
    continued = continued + 1;
    resume_key_mode();
    errno = saved_errno;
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
        set_action(SIGBUS, SIG_DFL);
        return;
    }
    lose_window(CUT_REASON);
}

} // namespace

signal_scope::signal_scope(const char* program) {
    program_name = program;
    take_window_faults();
    // A held signal returns: the call it interrupted goes on.
    for (const int signal_number : STOP_SIGNALS)
        take(signal_number, on_stop, SA_NODEFER | SA_RESTART);
    // SIGPIPE too: the echo into a pipe whose reader has gone ends the program.
    take(SIGPIPE, on_pipe, SA_NODEFER);
    take(SIGTSTP, on_job_stop, SA_NODEFER | SA_RESTART);
    take(SIGCONT, on_continue, SA_RESTART);
}

signal_scope::signal_scope(const char* program, volatile std::sig_atomic_t& stop) {
    program_name = program;
    stop_on_loss = &stop;
    take_window_faults();
}

signal_scope::~signal_scope() {
    while (count_ > 0) {
        const taken& t = taken_[--count_];
        if (sigaction(t.signal_number, &t.found, nullptr) != 0)
            fail("sigaction");
    }
    stop_on_loss = nullptr;
}

void signal_scope::take(int signal_number, void (*handler)(int), int flags) {
    taken& t = taken_[count_];
    if (sigaction(signal_number, nullptr, &t.found) != 0)
        fail("sigaction");
    if (t.found.sa_handler == SIG_IGN)
        return;
    struct sigaction action {};
    action.sa_handler = handler;
    if (sigemptyset(&action.sa_mask) != 0)
        fail("sigemptyset");
    action.sa_flags = flags;
    if (sigaction(signal_number, &action, nullptr) != 0)
        fail("sigaction");
    t.signal_number = signal_number;
    ++count_;
}

void signal_scope::take_window_faults() {
    taken& t = taken_[count_];
    struct sigaction action {};
    action.sa_sigaction = on_bus;
    if (sigemptyset(&action.sa_mask) != 0)
        fail("sigemptyset");
    action.sa_flags = SA_SIGINFO;
    if (sigaction(SIGBUS, &action, &t.found) != 0)
        fail("sigaction");
    t.signal_number = SIGBUS;
    ++count_;
}

void note_window(volatile std::uint8_t* base, std::size_t size, const std::string& path) {
    std::snprintf(window_name, sizeof window_name, "%s", path.c_str());
    window_size = size;
    window_base = base;
}

bool window_lost() {
    return lost != 0;
}

void end_window_use(window_health health) {
    if (health != window_health::sound && lost == 0)
        lose_window(health == window_health::cut_short ? CUT_REASON : UNSERVED_REASON);
}

unsigned times_continued() {
    return static_cast<unsigned>(continued);
}

void end_by_signal(int signal_number) {
    leave_key_mode();
    set_action(signal_number, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal_number);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal_number);
    _exit(128 + signal_number);
}

} // namespace boardtools
