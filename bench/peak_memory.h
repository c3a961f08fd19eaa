// bmpload's peak resident memory while it loads a picture into a standalone
// boardsim: its buffers are fixed, so the figure must not grow with the picture.
#pragma once

#include "bench/cpu_pair.h"

#include <string>
#include <vector>

namespace boardtools {

// ru_maxrss of bmpload, in bytes, for each picture file in turn, all loaded
// through one boardsim serving window on pair.board; 0 for a run that failed.
// bmpload runs as the child of child_usage, which reads the figure from wait4.
std::vector<long> bmpload_peak_memory(const std::vector<std::string>& pictures,
                                      const std::string& window, const cpu_pair& pair);

} // namespace boardtools
