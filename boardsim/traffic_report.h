// What boardsim tells of the traffic at exit: the --stats line, and the one
// warning it gives unasked, of row packets that fell outside the frame.
#pragma once

#include "boardsim/board.h"

#include <chrono>

namespace boardtools {

// --stats: the command bytes read and the seconds from the first of them to
// the first poll that found the ring empty after the last. The clock is read
// only at the edges of the traffic, never per byte.
class traffic_stats {
  public:
    // A poll read bytes.
    void reading();
    // A poll found the command ring empty.
    void found_empty();
    // Prints "boardsim: stats: bytes=N seconds=T outside=N" on standard error.
    void print(const board& model);

  private:
    using clock = std::chrono::steady_clock;
    clock::time_point first_read_, last_read_;
    bool reading_ = false;
};

// One line on standard error when row packets fell outside the frame.
void warn_of_rows_outside(const board& model);

} // namespace boardtools
