// Where the shared window's bytes live in this program, and how each side
// reaches them: load and store, one byte at a time, never wider, so the
// other side sees an index either old or new, never torn; each access stays
// where it is written, the compiler neither merges nor drops nor moves one.
// The order goes on the access itself: the other side's index is loaded
// with acquire and our own is stored with release to publish, slots and our
// own index otherwise relaxed (link/ring.h says why that is enough).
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
[[nodiscard]] result<window_bytes> reach_window(const char* program);

// The window that reach_window reaches (or tried to), as a program's
// messages name it: its path; nullptr where it has none but the place that
// the reasons name (the board's memory at its segment, on DOS).
[[nodiscard]] const char* window_name();

} // namespace boardtools
