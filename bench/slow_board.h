// A PC program against a board that reads slowly, as a user runs the two:
// boardsim --window W --rate N serving alone on the board's processor, and
// the PC program (bmpload with a picture, or boardcmd reading a script) on
// the PC's processor with BOARD_WINDOW=W. What each of the two costs while
// the board reads, and whether the board read at its pace.
#pragma once

#include "bench/cpu_pair.h"

#include <cstdint>
#include <string>

namespace boardtools {

// The programs measured: this build's, or another build's beside them.
struct slow_board_programs {
    std::string bmpload;
    std::string boardcmd;
    std::string boardsim;
};
slow_board_programs programs_of_this_build();
// The programs of the same names in folder.
slow_board_programs programs_in(const std::string& folder);

enum class pc_program { bmpload, boardcmd };

struct slow_board_figures {
    bool ok = false;
    // Run time as the scheduler counts it (/proc/PID/task/*/schedstat) over
    // the PC program's wall time, from its start to its end.
    double pc_share = 0;
    double board_share = 0;
    // Times on a processor a second, over the same wall time: what the wake-ups cost
    // depends on the machine and its load, how many there are does not.
    double pc_wakes = 0;
    double board_wakes = 0;
    double pace = 0;          // the wall time over the bytes read / the rate
    double starved_share = 0; // boardsim's starved seconds over the seconds of the traffic
    double seconds = 0;       // the wall time
    std::uint64_t bytes = 0;  // the command bytes that boardsim read
};

// One load: the PC program reads input, a picture for bmpload, its standard
// input for boardcmd. scratch holds the window and boardsim's error stream.
slow_board_figures run_slow_load(const slow_board_programs& programs, pc_program pc,
                                 std::uint64_t rate, const std::string& input,
                                 const std::string& scratch, const cpu_pair& pair);

} // namespace boardtools
