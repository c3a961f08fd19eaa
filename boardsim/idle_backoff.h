// How the polling waits while nothing arrives. Right after traffic it polls
// at full pace; after SPIN_PHASE without traffic it naps, each nap twice the
// last, up to a ceiling that rises with the quiet: during the first second
// a byte put is seen within about a millisecond, after it within 20 ms, and a
// long idle costs next to no processor time. The first byte read brings it
// back to full pace.
#pragma once

#include <chrono>

namespace boardtools {

// The nap after the first second of quiet: a byte is seen within 20 ms.
constexpr std::chrono::milliseconds LONG_QUIET_NAP{18};

// Where the idle polling reads the time and how it naps: the system's steady
// clock and sleep, or a test's stand-in.
class idle_clock {
  public:
    using clock = std::chrono::steady_clock;
    virtual clock::time_point now() = 0;
    virtual void nap(clock::duration how_long) = 0;

  protected:
    ~idle_clock() = default;
};

class idle_backoff {
  public:
    using clock = idle_clock::clock;

    idle_backoff();
    explicit idle_backoff(idle_clock& clock);

    // Traffic: back to full pace. It reads no clock, as it comes after every read.
    void reset() {
        spins_ = 0;
        nap_ = clock::duration::zero();
        long_quiet_ = false;
    }
    // True once the polling naps: the board has been quiet for a while.
    bool napping() const { return nap_ != clock::duration::zero(); }
    // True once the quiet has lasted past its first second.
    bool long_quiet() const { return long_quiet_; }
    // Waits before the next poll; true when this wait starts the napping.
    bool wait();

  private:
    idle_clock& clock_;
    int spins_ = 0;
    clock::time_point idle_since_;
    clock::duration nap_{};
    bool long_quiet_ = false;
};

} // namespace boardtools
