// The words for why something failed, as the users of this platform know
// them: the system's for its codes, ours for our own causes. For the line
// that a program makes of a failure, when it makes it: the system's words
// may lie in a buffer of its own until its next call.
#pragma once

#include "ground/result.h"

namespace boardtools {

[[nodiscard]] const char* reason_text(const failure& failed);

} // namespace boardtools
