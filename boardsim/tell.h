// How boardsim tells of a failure: one line on the error stream,
// "boardsim: SUBJECT NAME: REASON", made from the failure and from what
// boardsim knows of it (the path it passed), in one write, so that it never
// mixes with a line of another thread's. A name that is nullptr is left out.
#pragma once

#include "ground/result.h"

#include <string>

namespace boardtools {

// The reason in the platform's words for the failure's code (platform/reason.h).
void tell_failure(const char* subject, const char* name, const failure& failed);
// The reason as an output file gives it (boardsim/output_file.h), where it
// holds what only the moment of the failure knew.
void tell_failure(const char* subject, const char* name, const std::string& reason);

} // namespace boardtools
