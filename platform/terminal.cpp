#include "platform/terminal.h"

#include <csignal>
#include <cstdlib>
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

// The one place that switches the terminal into key mode. tcsetattr is
// async-signal-safe. Marked first: a signal that lands during the switch
// still restores.
void switch_to_keys() {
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

void leave_key_mode() {
    if (in_key_mode == 0)
        return;
    in_key_mode = 0;
    // What is left unread (the rest of a key's sequence, keys typed ahead)
    // would otherwise be read by the shell. tcflush is async-signal-safe.
    tcflush(terminal, TCIFLUSH);
    tcsetattr(terminal, TCSANOW, &found_mode);
}

void resume_key_mode() {
    if (keys_wanted != 0 && in_key_mode == 0)
        switch_to_keys();
}

} // namespace boardtools
