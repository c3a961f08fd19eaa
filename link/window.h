// What a program says when it cannot reach the shared window (its bytes in
// platform/window_bytes.h, its layout in ground/window_layout.h).
#pragma once

#include "ground/result.h"

namespace boardtools {

// Tells in one line on the error stream that program could not reach the
// window: "program: window PATH: reason".
void tell_window_failure(const char* program, const failure& failed);

} // namespace boardtools
