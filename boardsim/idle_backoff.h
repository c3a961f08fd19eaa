// How the polling waits while nothing arrives. After SPIN_PHASE without
// traffic it stops spinning and naps, each nap twice the last up to
// LONGEST_NAP: a long idle costs next to no processor time, and a byte put
// then is seen within about LONGEST_NAP.
#pragma once

#include <chrono>

namespace boardtools {

constexpr std::chrono::microseconds LONGEST_NAP{2000};

class idle_backoff {
  public:
    using clock = std::chrono::steady_clock;

    void reset() {
        spins_ = 0;
        nap_ = clock::duration::zero();
    }
    // Waits before the next poll; true when this wait starts the napping.
    bool wait();

  private:
    int spins_ = 0;
    clock::time_point idle_since_;
    clock::duration nap_{};
};

} // namespace boardtools
