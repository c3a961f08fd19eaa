// Key mode for a terminal on standard input: no line editing and no echo, so
// each key reaches the program as it is typed. Ctrl-C stays the terminal's
// interrupt and Enter still reads as a line feed.
//
// Key mode is entered in one place (switch_to_keys) and left in one place
// (leave_key_mode), which every way out reaches: the end of the key_mode
// scope, exit, and the signal handlers of platform/signal_scope.h.
#pragma once

// Key mode for as long as the object lives; nothing when standard input is
// not a terminal. One per run.
class key_mode {
  public:
    key_mode();
    ~key_mode();
    key_mode(const key_mode&) = delete;
    key_mode& operator=(const key_mode&) = delete;
};

// Puts the terminal back as key mode found it, for a while (a job stop) or
// for good. Safe in a signal handler, and when key mode is not on.
void leave_key_mode();

// Enters key mode again after leave_key_mode, while a key_mode object lives
// (a job continued after a stop). Safe in a signal handler.
void resume_key_mode();
