// What boardsim --view costs: its processor time and its view program's
// while idle with the window open, and a transfer with the view beside the
// same transfer without it.
// Both run on a virtual display (Xvfb) of their own.
#pragma once

#include "bench/cpu_pair.h"

#include <string>
#include <vector>

namespace boardtools {

struct view_cost {
    bool ok = false;
    double idle_core_share = 0; // boardsim --view and its view over the idle span, of one core
    double view_share = 0;      // the part of it that is the view program's
    std::vector<double> rates_without; // bytes a second, one per round
    std::vector<double> rates_with;
};

// Each round loads picture a few times each way, alternately, and keeps the
// median rate of each way; scratch holds the windows.
view_cost measure_view_cost(const std::string& picture, const std::string& scratch,
                            const cpu_pair& pair, int rounds);

} // namespace boardtools
