// What boardsim tells of the traffic at exit: the --stats line, and the one
// warning it gives unasked, of row packets that fell outside the frame.
#pragma once

#include "boardsim/board.h"
#include "boardsim/pacer.h"

#include <chrono>

namespace boardtools {

// --stats: the command bytes read, the seconds from the first of them to the
// first poll that found the ring empty after the last, and the starved
// seconds: how long, between the two, the ring stood empty once the pacing
// would have let a full ring through, so that the board waited for the PC.
// The pacing lets bursts through after a wait, which would hide a late PC
// from the rate alone. A board that sleeps until its next slice and finds
// the ring refilled did not wait for the PC, however late it woke. The clock
// is read at the edges of the traffic and at the empty polls of a paced
// board until it starves, never per byte.
class traffic_stats {
  public:
    using clock = pacer::clock;
    using clock_reading = clock::time_point (*)();

    explicit traffic_stats(clock_reading now = clock::now) : now_(now) {}

    // A poll read bytes.
    void reading();
    // A poll found the command ring empty; pace tells when it would next let a byte through.
    void found_empty(const pacer& pace);
    // Prints "boardsim: stats: bytes=N seconds=T starved=T outside=N" on standard error.
    void print(const board& model);

  private:
    clock_reading now_;
    clock::time_point first_read_, last_read_;
    clock::time_point starving_from_; // when the empty ring began to hold the board up
    clock::duration starved_{};
    bool reading_ = false;
    bool starving_ = false;
};

// One line on standard error when row packets fell outside the frame.
void warn_of_rows_outside(const board& model);

} // namespace boardtools
