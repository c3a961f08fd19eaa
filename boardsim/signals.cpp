#include "boardsim/signals.h"

#include "platform/signal_scope.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace boardtools {

namespace {

constexpr int FAILED = 1;
constexpr auto& STOP_SIGNALS = serve_signals::STOP_SIGNALS;

volatile std::sig_atomic_t stop_flag = 0;
volatile std::sig_atomic_t command_ended_flag = 0;
volatile std::sig_atomic_t first_stop = 0;
volatile pid_t command_pid = 0;

// A write into a pipe that nobody reads raises SIGPIPE as sent by the writer itself.
bool own_broken_pipe(int signal, const siginfo_t* info) {
    return signal == SIGPIPE && info->si_code == SI_USER && info->si_pid == getpid();
}

void on_stop(int signal, siginfo_t* info, void*) {
    if (own_broken_pipe(signal, info))
        return;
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

[[noreturn]] void fatal(const char* call) {
    std::fprintf(stderr, "boardsim: %s: %s\n", call, std::strerror(errno));
    std::exit(FAILED);
}

void checked_action(int signal, const struct sigaction& action, struct sigaction* previous) {
    if (sigaction(signal, &action, previous) != 0)
        fatal("sigaction");
}

void checked_mask(int how, const sigset_t& signals, sigset_t* previous) {
    if (sigprocmask(how, &signals, previous) != 0)
        fatal("sigprocmask");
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

serve_signals::serve_signals() {
    // Nothing is held: the mask found is only noted, to be put back at the end.
    sigset_t none;
    sigemptyset(&none);
    checked_mask(SIG_BLOCK, none, &previous_mask_);
    struct sigaction stop {};
    stop.sa_sigaction = on_stop;
    stop.sa_flags = SA_SIGINFO;
    // A stop signal ignored at the start (under nohup) stays ignored.
    for (std::size_t i = 0; i < std::size(STOP_SIGNALS); ++i) {
        if (sigaction(STOP_SIGNALS[i], nullptr, &previous_stop_[i]) != 0)
            fatal("sigaction");
        if (previous_stop_[i].sa_handler != SIG_IGN)
            checked_action(STOP_SIGNALS[i], stop, nullptr);
    }
    struct sigaction child {};
    child.sa_handler = on_child;
    child.sa_flags = SA_NOCLDSTOP;
    checked_action(SIGCHLD, child, &previous_child_);
}

serve_signals::~serve_signals() {
    for (std::size_t i = 0; i < std::size(STOP_SIGNALS); ++i)
        checked_action(STOP_SIGNALS[i], previous_stop_[i], nullptr);
    checked_action(SIGCHLD, previous_child_, nullptr);
    checked_mask(SIG_SETMASK, previous_mask_, nullptr);
}

void serve_signals::hold() {
    checked_mask(SIG_BLOCK, handled_signals(), nullptr);
}

void serve_signals::release() {
    checked_mask(SIG_UNBLOCK, handled_signals(), nullptr);
}

void serve_signals::pass_on_to(pid_t command) {
    command_pid = command;
}

volatile std::sig_atomic_t& serve_signals::stop_requested() {
    return stop_flag;
}

int serve_signals::stopped_by() const {
    return first_stop;
}

const volatile std::sig_atomic_t& serve_signals::command_ended() const {
    return command_ended_flag;
}

void serve_signals::clear_command_ended() {
    command_ended_flag = 0;
}

bool serve_signals::reset_for_command() {
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    for (int signal : STOP_SIGNALS) {
        struct sigaction found {};
        if (sigaction(signal, nullptr, &found) != 0)
            return false;
        if (found.sa_handler != SIG_IGN && sigaction(signal, &default_action, nullptr) != 0)
            return false;
    }
    if (sigaction(SIGCHLD, &default_action, nullptr) != 0)
        return false;
    sigset_t none;
    sigemptyset(&none);
    return sigprocmask(SIG_SETMASK, &none, nullptr) == 0;
}

} // namespace boardtools
