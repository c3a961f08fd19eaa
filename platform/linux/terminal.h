// Key mode for the terminal that the keys come from: no line editing and no echo, so
// each key reaches the program as it is typed. Ctrl-C stays the terminal's
// interrupt and Enter still reads as a line feed.
//
// Key mode is entered in one place (switch_to_keys) and left in one place
// (leave_key_mode), which every way out reaches: exit, and the signal
// handlers of platform/signal_scope.h and platform/window_loss.h.
#pragma once

namespace boardtools {

// Enters key mode on keys_from for the rest of the run; does nothing when it
// is not a terminal. Called once. A program in the background enters it
// once it is continued in the foreground (resume_key_mode).
void enter_key_mode(int keys_from);

// Puts the terminal back as key mode found it, for a while (a job stop) or
// for good, and discards what is left unread on it, so that nothing typed
// for the program reaches the shell. Safe in a signal handler, and when key
// mode is not on.
void leave_key_mode();

// Enters key mode again after leave_key_mode (a job continued after a
// stop), when the program is in the terminal's foreground: a job continued
// in the background (bg, or a kill) leaves the shell's modes alone. Safe in
// a signal handler.
void resume_key_mode();

} // namespace boardtools
