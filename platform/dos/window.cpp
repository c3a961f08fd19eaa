// The window on DOS is the board's memory at its fixed segment, always there.

#include "platform/window_bytes.h"

namespace boardtools {

result<window_bytes> reach_window(const char*) {
    return window_bytes();
}

} // namespace boardtools
