/*
 * Restores the terminal, then lets the signal's default action end the process, so that the parent
 * sees a death by that signal rather than an ordinary exit.
 */
#include "platform/linux/signal_end.h"

#include "platform/linux/terminal.h"

#include <csignal>
#include <signal.h>
#include <unistd.h>

namespace boardtools {

void end_by_signal(int signal_number) {
    leave_key_mode();
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal_number);
    // Within its own handler a signal is usually blocked, and the raise would then only leave it
    // pending.
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal_number);
    _exit(128 + signal_number);
}

} // namespace boardtools
