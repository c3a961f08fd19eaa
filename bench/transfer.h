// One load of a picture file through the emulator, as a user runs it:
// boardsim --stats -- bmpload FILE, bmpload on the PC's processor and boardsim
// on the board's. The figures are boardsim's own count and time of the
// command bytes, from the first byte read to the last: start-up is not the ring.
#pragma once

#include "bench/cpu_pair.h"

#include <cstdint>
#include <string>

namespace boardtools {

struct transfer_figures {
    bool ok = false; // both programs ended well and boardsim printed its figures
    std::uint64_t bytes = 0;
    double seconds = 0;
    double starved_seconds = 0; // the command ring stood empty while boardsim could have read
    double bytes_per_second() const {
        return seconds > 0 ? static_cast<double>(bytes) / seconds : 0;
    }
};

transfer_figures run_transfer(const std::string& picture_path, const cpu_pair& pair);

// The figures of the last "boardsim: stats:" line in err; ok false when there is none.
transfer_figures read_stats_line(const std::string& err);

} // namespace boardtools
