#include "boardsim/signals.h"

#include "platform/linux/signal_scope.h"

#include <cerrno>
#include <unistd.h>

namespace boardtools {

namespace {

constexpr auto& STOP_SIGNALS = serve_signals::STOP_SIGNALS;

volatile std::sig_atomic_t stop_flag = 0;
volatile std::sig_atomic_t command_ended_flag = 0;
volatile std::sig_atomic_t first_stop = 0;
volatile pid_t command_pid = 0;
std::atomic<unsigned> stop_count{0};
static_assert(std::atomic<unsigned>::is_always_lock_free, "counted in a signal handler");

// A write into a pipe that nobody reads raises SIGPIPE as sent by the writer itself.
bool own_broken_pipe(int signal, const siginfo_t* info) {
    return signal == SIGPIPE && info->si_code == SI_USER && info->si_pid == getpid();
}

void on_stop(int signal, siginfo_t* info, void*) {
    if (own_broken_pipe(signal, info))
        return;
    stop_count.fetch_add(1);
    if (first_stop == 0)
        first_stop = signal;
    if (command_pid == 0)
        stop_flag = 1;
    else if (info->si_code <= 0)
        sigqueue(command_pid, signal, sigval{PASSED_ON_STOP});
}

void on_child(int) {
    command_ended_flag = 1;
}

sigset_t handled_signals() {
    sigset_t signals;
    sigemptyset(&signals);
    for (int signal : STOP_SIGNALS)
        sigaddset(&signals, signal);
    sigaddset(&signals, SIGCHLD);
    return signals;
}

} // namespace

// After a failure nothing more is set up: main tells of it and ends.
serve_signals::serve_signals() {
    // Nothing is held, so that a set-up that waits can be stopped: the mask
    // found is only noted, to be put back at the end.
    sigset_t none;
    sigemptyset(&none);
    if (sigprocmask(SIG_BLOCK, &none, &previous_mask_) != 0) {
        fail("sigprocmask");
        return;
    }
    masked_ = true;
    struct sigaction stop {};
    stop.sa_sigaction = on_stop;
    stop.sa_flags = SA_SIGINFO;
    // A stop signal ignored at the start (under nohup) stays ignored.
    for (; stops_taken_ < std::size(STOP_SIGNALS); ++stops_taken_) {
        const int signal = STOP_SIGNALS[stops_taken_];
        if (sigaction(signal, nullptr, &previous_stop_[stops_taken_]) != 0) {
            fail("sigaction");
            return;
        }
        if (previous_stop_[stops_taken_].sa_handler != SIG_IGN &&
            sigaction(signal, &stop, nullptr) != 0) {
            fail("sigaction");
            return;
        }
    }
    struct sigaction child {};
    child.sa_handler = on_child;
    child.sa_flags = SA_NOCLDSTOP;
    if (sigaction(SIGCHLD, &child, &previous_child_) != 0) {
        fail("sigaction");
        return;
    }
    child_taken_ = true;
}

// A failure to put an action back is not told: boardsim is ending, and
// whatever it found then stays.
serve_signals::~serve_signals() {
    for (std::size_t i = 0; i < stops_taken_; ++i)
        sigaction(STOP_SIGNALS[i], &previous_stop_[i], nullptr);
    if (child_taken_)
        sigaction(SIGCHLD, &previous_child_, nullptr);
    if (masked_)
        sigprocmask(SIG_SETMASK, &previous_mask_, nullptr);
}

void serve_signals::fail(literal call) {
    set_up_ = failure{call, errno};
}

// With a valid how and set, sigprocmask cannot fail: there is nothing to check.
void serve_signals::hold() {
    const sigset_t handled = handled_signals();
    sigprocmask(SIG_BLOCK, &handled, nullptr);
}

void serve_signals::release() {
    const sigset_t handled = handled_signals();
    sigprocmask(SIG_UNBLOCK, &handled, nullptr);
}

void serve_signals::pass_on_to(pid_t command) {
    command_pid = command;
}

void serve_signals::ask_stop() {
    static_assert(STOP_SIGNALS[0] == SIGINT);
    const bool interrupt_ignored = stops_taken_ > 0 && previous_stop_[0].sa_handler == SIG_IGN;
    const int signal = interrupt_ignored ? SIGTERM : SIGINT;
    hold();
    stop_count.fetch_add(1);
    if (first_stop == 0)
        first_stop = signal;
    if (command_pid == 0)
        stop_flag = 1;
    else
        sigqueue(command_pid, signal, sigval{PASSED_ON_STOP});
    release();
}

volatile std::sig_atomic_t& serve_signals::stop_requested() {
    return stop_flag;
}

int serve_signals::stopped_by() const {
    return first_stop;
}

const std::atomic<unsigned>& serve_signals::stops_taken() {
    return stop_count;
}

const volatile std::sig_atomic_t& serve_signals::command_ended() const {
    return command_ended_flag;
}

void serve_signals::clear_command_ended() {
    command_ended_flag = 0;
}

result<void> serve_signals::reset_for_command() {
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    for (int signal : STOP_SIGNALS) {
        struct sigaction found {};
        if (sigaction(signal, nullptr, &found) != 0)
            return failure{"sigaction", errno};
        if (found.sa_handler != SIG_IGN && sigaction(signal, &default_action, nullptr) != 0)
            return failure{"sigaction", errno};
    }
    if (sigaction(SIGCHLD, &default_action, nullptr) != 0)
        return failure{"sigaction", errno};
    sigset_t none;
    sigemptyset(&none);
    if (sigprocmask(SIG_SETMASK, &none, nullptr) != 0)
        return failure{"sigprocmask", errno};
    return {};
}

} // namespace boardtools
