// Where the shared window's bytes live in this program. Every access is one
// volatile byte, never wider, so the other side sees an index either old or
// new, never torn; the compiler neither merges nor drops nor moves one.
// window_bytes itself holds what each platform needs: it is declared in the
// window_bytes_state.h of platform/linux/ or platform/dos/, whichever the
// build puts on the include path.
#pragma once

#include "ground/result.h"
#include "window_bytes_state.h"

namespace boardtools {

// Tells the processor that this is a loop polling the window: it then spins
// with less power and without flooding the memory system with reads.
inline void cpu_pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// Reaches the board's window for program, which a later fault in it names.
// A failure's what is the window's path.
[[nodiscard]] result<window_bytes> reach_window(const char* program);

// Ends the program with one line on the error stream and status 1: the
// window did not keep what program wrote into it, so no board memory
// answers there.
[[noreturn]] void end_window_forgets(const char* program);

} // namespace boardtools
