// How a PC program tells of itself (--version) and of a failure: one line on
// the error stream, made
// here from the failure and from what the program knows of it (the path it
// passed, the stream it read), with the reason in the platform's words for
// the failure's code (platform/reason.h).
#pragma once

#include "ground/result.h"

namespace boardtools {

// Writes "PROGRAM: SUBJECT NAME: REASON". A part that is nullptr is left
// out, and with it what follows it ("PATH: REASON" from subject alone).
void tell_failure(const char* program, const char* subject, const char* name,
                  const failure& failed);

// Tells that program could not reach or use the shared window:
// "PROGRAM: window PATH: REASON", the window named as reach_window names it
// (platform/window_bytes.h); where it has no name, "PROGRAM: REASON".
void tell_window_failure(const char* program, const failure& failed);

// Writes program's version on standard output in the GNU form: the name,
// the release and build_note (nullptr for none) on the first line, then the
// copyright and the licence.
void write_version(const char* program, const char* build_note);

} // namespace boardtools
