#include "platform/linux/terminal.h"

#include <csignal>
#include <cstdlib>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

namespace boardtools {

namespace {

int terminal = STDIN_FILENO;
termios found_mode;
termios keys_mode;
// Set once key mode was entered on a terminal: a continued job wants it back.
volatile std::sig_atomic_t keys_wanted = 0;
volatile std::sig_atomic_t in_key_mode = 0;

// Whether this process's group holds the terminal: a job that the shell
// has put in the background (stopped with Ctrl-Z, continued with bg or
// killed) does not. tcgetpgrp and getpgrp are async-signal-safe.
bool in_foreground() {
    return tcgetpgrp(terminal) == getpgrp();
}

// The one place that switches the terminal into key mode, only from the
// foreground: in the background the modes are the shell's now, and setting
// them would stop the whole job again (SIGTTOU), before a kill that
// continued it could end it. A job continued in the foreground comes back
// here. tcsetattr is async-signal-safe. Marked first: a signal that lands
// during the switch still restores.
void switch_to_keys() {
    if (!in_foreground())
        return;
    in_key_mode = 1;
    tcsetattr(terminal, TCSANOW, &keys_mode);
}

void leave_at_exit() {
    leave_key_mode();
}

} // namespace

void enter_key_mode(int keys_from) {
    terminal = keys_from;
    if (tcgetattr(terminal, &found_mode) != 0)
        return;
    keys_mode = found_mode;
    keys_mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    keys_mode.c_cc[VMIN] = 1;
    keys_mode.c_cc[VTIME] = 0;
    // A call of exit anywhere during the run leaves key mode too.
    std::atexit(leave_at_exit);
    keys_wanted = 1;
    switch_to_keys();
}

// Key mode is left from the background too (the group lost the terminal
// without a stop), with SIGTTOU held off, which would otherwise stop the
// program on its way out. sigprocmask and tcflush are async-signal-safe.
void leave_key_mode() {
    if (in_key_mode == 0)
        return;
    in_key_mode = 0;
    sigset_t tty_output, held;
    sigemptyset(&tty_output);
    sigaddset(&tty_output, SIGTTOU);
    sigprocmask(SIG_BLOCK, &tty_output, &held);
    // What is left unread (the rest of a key's sequence, keys typed ahead)
    // would otherwise be read by the shell; in the background it is the
    // input of whoever holds the terminal.
    if (in_foreground())
        tcflush(terminal, TCIFLUSH);
    tcsetattr(terminal, TCSANOW, &found_mode);
    sigprocmask(SIG_SETMASK, &held, nullptr);
}

void resume_key_mode() {
    if (keys_wanted != 0 && in_key_mode == 0)
        switch_to_keys();
}

} // namespace boardtools
