// A PC program against a board that reads slowly: boardsim --rate N --stats
// runs it on the PC's processor through child_usage, which tells its processor
// time. What it costs the PC to wait, and whether the board ever waited for it.
#pragma once

#include "bench/cpu_pair.h"

#include <cstdint>
#include <string>
#include <vector>

namespace boardtools {

struct slow_board_figures {
    bool ok = false;
    double core_share = 0;    // the program's processor time over its run time
    double starved_share = 0; // boardsim's starved seconds over the seconds of the traffic
    double seconds = 0;       // of the traffic, first byte to last
};

slow_board_figures run_bmpload_on_slow_board(std::uint64_t rate, const std::string& picture,
                                             const cpu_pair& pair);
// boardcmd reads its commands from the file input.
slow_board_figures run_boardcmd_on_slow_board(std::uint64_t rate, const std::string& input,
                                              const cpu_pair& pair);

} // namespace boardtools
