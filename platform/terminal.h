// Key mode for a terminal on standard input: no line editing and no echo, so
// each key reaches the program as it is typed. Ctrl-C stays the terminal's
// interrupt and Enter still reads as a line feed. The terminal is restored at
// every way out: a normal exit, and SIGINT, SIGTERM, SIGHUP, SIGQUIT or SIGPIPE.
#pragma once

// Enters key mode for the rest of the run; does nothing when standard input
// is not a terminal. Called once.
void enter_key_mode();

// Puts the terminal back as enter_key_mode found it. Safe to call from a
// signal handler, and when key mode is not on.
void leave_key_mode();
