#include "platform/linux/signal_scope.h"

#include "platform/linux/signal_end.h"
#include "platform/linux/terminal.h"
#include "platform/stop_deferral.h"

#include <cerrno>
#include <csignal>

namespace boardtools {

namespace {

constexpr int STOP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// How many times the program was continued after a job stop.
volatile std::sig_atomic_t continued = 0;

// For the handlers, where a failure has nowhere to be told.
void set_action(int signal_number, void (*handler)(int), int flags = 0) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = flags;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
}

void on_stop(int signal_number, siginfo_t* info, void*) {
    const bool passed_on = info->si_code == SI_QUEUE && info->si_value.sival_int == PASSED_ON_STOP;
    if (!hold_stop(signal_number, passed_on))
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

} // namespace

signal_scope::signal_scope() {
    for (const int signal_number : STOP_SIGNALS)
        take_stop(signal_number);
    // SIGPIPE too: the echo into a pipe whose reader has gone ends the program.
    take(SIGPIPE, on_pipe, SA_NODEFER);
    take(SIGTSTP, on_job_stop, SA_NODEFER | SA_RESTART);
    take(SIGCONT, on_continue, SA_RESTART);
}

// A failure to put an action back is not told: the program is ending, and
// whatever it found then stays.
signal_scope::~signal_scope() {
    while (count_ > 0) {
        const taken& t = taken_[--count_];
        sigaction(t.signal_number, &t.found, nullptr);
    }
}

// After a failure nothing more is taken: the program tells of it and ends.
void signal_scope::take(int signal_number, void (*handler)(int), int flags) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = flags;
    if (sigemptyset(&action.sa_mask) != 0)
        return fail("sigemptyset");
    take(signal_number, action);
}

// The stop signals' handler runs with every stop signal blocked, so that the
// handlers count the signals in the order they came: one that landed inside
// the handler of the first before it had counted would count first, and the
// first, counted second, would end the program by itself. A held signal
// returns: the call it interrupted goes on.
void signal_scope::take_stop(int signal_number) {
    struct sigaction action {};
    action.sa_sigaction = on_stop;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    if (sigemptyset(&action.sa_mask) != 0)
        return fail("sigemptyset");
    for (const int stop : STOP_SIGNALS)
        if (sigaddset(&action.sa_mask, stop) != 0)
            return fail("sigaddset");
    take(signal_number, action);
}

void signal_scope::take(int signal_number, struct sigaction action) {
    if (!ok())
        return;
    taken& t = taken_[count_];
    if (sigaction(signal_number, nullptr, &t.found) != 0)
        return fail("sigaction");
    if (t.found.sa_handler == SIG_IGN)
        return;
    if (sigaction(signal_number, &action, nullptr) != 0)
        return fail("sigaction");
    t.signal_number = signal_number;
    ++count_;
}

// The first failure is the one told.
void signal_scope::fail(literal call) {
    if (ok())
        set_up_ = failure{call, errno};
}

unsigned times_continued() {
    return static_cast<unsigned>(continued);
}

} // namespace boardtools
