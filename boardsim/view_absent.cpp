// The view of a boardsim built without SDL2: --view says in one line that
// there is none and fails, as it does without a display.
#include "boardsim/view.h"

#include <cstdio>

namespace boardtools {

const bool VIEW_BUILT = false;

board_view::~board_view() = default;

bool board_view::open(const std::string&, int, const volatile std::sig_atomic_t&) {
    std::fputs("boardsim: --view: this boardsim was built without the view (no SDL2)\n", stderr);
    return false;
}

bool board_view::is_open() {
    return false;
}

void board_view::wait_closed(const board&, const volatile std::sig_atomic_t&) {}

void board_view::hand_over(const board&, bool) {}

} // namespace boardtools
