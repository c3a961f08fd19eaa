// Key mode for the terminal that the keys come from: no line editing and no echo, so
// each key reaches the program as it is typed. Ctrl-C stays the terminal's
// interrupt and Enter still reads as a line feed. The terminal is restored at
// every way out: a normal exit, and SIGINT, SIGTERM, SIGHUP, SIGQUIT or SIGPIPE.
#pragma once

namespace boardtools {

// Enters key mode on keys_from for the rest of the run; does nothing when it
// is not a terminal. Called once.
void enter_key_mode(int keys_from);

// Puts the terminal back as enter_key_mode found it. Safe to call from a
// signal handler, and when key mode is not on.
void leave_key_mode();

} // namespace boardtools
