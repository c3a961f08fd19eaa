// The window on DOS is the board's memory at its fixed segment, always there.

#include "platform/window_bytes.h"

namespace boardtools {

bool reach_window(const char*, window_bytes&) {
    return true;
}

} // namespace boardtools
