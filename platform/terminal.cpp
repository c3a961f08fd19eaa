#include "platform/terminal.h"

#include <csignal>
#include <cstdlib>
#include <termios.h>
#include <unistd.h>

namespace {

termios found_mode;
termios keys_mode;
// Set while a key_mode object lives on a terminal: a continued job wants key mode back.
volatile std::sig_atomic_t keys_wanted = 0;
volatile std::sig_atomic_t in_key_mode = 0;

// The one place that switches the terminal into key mode. tcsetattr is
// async-signal-safe. Marked first: a signal that lands during the switch
// still restores.
void switch_to_keys() {
    in_key_mode = 1;
    tcsetattr(STDIN_FILENO, TCSANOW, &keys_mode);
}

void leave_at_exit() {
    leave_key_mode();
}

} // namespace

key_mode::key_mode() {
    if (tcgetattr(STDIN_FILENO, &found_mode) != 0)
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

key_mode::~key_mode() {
    keys_wanted = 0;
    leave_key_mode();
}

void leave_key_mode() {
    if (in_key_mode == 0)
        return;
    in_key_mode = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &found_mode);
}

void resume_key_mode() {
    if (keys_wanted != 0 && in_key_mode == 0)
        switch_to_keys();
}
