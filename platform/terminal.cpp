#include "platform/terminal.h"

#include <csignal>
#include <cstdlib>
#include <termios.h>
#include <unistd.h>

namespace boardtools {

namespace {

int terminal = STDIN_FILENO;
termios saved_mode;
volatile std::sig_atomic_t in_key_mode = 0;

// SIGPIPE too: the echo into a pipe whose reader has gone ends the program.
constexpr int RESTORING_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

// SA_RESETHAND has put the default action back and SA_NODEFER leaves the
// signal unblocked, so the raise ends the process as the signal would have.
void restore_and_reraise(int signal_number) {
    leave_key_mode();
    raise(signal_number);
}

void restore_at_exit() {
    leave_key_mode();
}

// A signal that was ignored when we started (nohup, say) stays ignored.
void install_restorers() {
    struct sigaction action {};
    action.sa_handler = restore_and_reraise;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    for (const int signal_number : RESTORING_SIGNALS) {
        struct sigaction previous {};
        sigaction(signal_number, nullptr, &previous);
        if (previous.sa_handler != SIG_IGN)
            sigaction(signal_number, &action, nullptr);
    }
    std::atexit(restore_at_exit);
}

} // namespace

void enter_key_mode(int keys_from) {
    terminal = keys_from;
    if (tcgetattr(terminal, &saved_mode) != 0)
        return;
    install_restorers();
    termios keys = saved_mode;
    keys.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    keys.c_cc[VMIN] = 1;
    keys.c_cc[VTIME] = 0;
    // Marked first: a signal that lands during the switch still restores.
    in_key_mode = 1;
    tcsetattr(terminal, TCSANOW, &keys);
}

// tcsetattr is async-signal-safe.
void leave_key_mode() {
    if (in_key_mode == 0)
        return;
    in_key_mode = 0;
    tcsetattr(terminal, TCSANOW, &saved_mode);
}

} // namespace boardtools
