// Holds the reading of the command ring back on request (--rate, --stall),
// so that a PC side can be watched against a slow or stalling board.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace boardtools {

class pacer {
  public:
    using clock = std::chrono::steady_clock;

    // rate: bytes a second, 0 for no limit; after every stall_every bytes
    // (0 for never) reading stops for stall_for.
    pacer(std::uint64_t rate, std::uint64_t stall_every, std::chrono::milliseconds stall_for);

    bool active() const { return rate_ != 0 || stall_every_ != 0; }
    // How many of the waiting bytes may be read now, counted as read; 0 holds
    // them back. The clock is read only while the pacing is active.
    std::size_t admit(std::size_t waiting);
    // After an admit of 0: naps until the next byte may be read, or longest
    // at most, so that the caller goes on moving answers and seeing signals.
    void nap(clock::duration longest) const;
    // When a byte could next be read, at now or later: what the pacing has
    // let through counts against it, what it holds back does not.
    clock::time_point next_byte_at(clock::time_point now) const { return now + wait(now); }

  private:
    // How many bytes may be read at now.
    std::size_t allowance(clock::time_point now);
    void consumed(std::size_t count, clock::time_point now);
    // How long from now until the next byte may be read, after an allowance of 0.
    clock::duration wait(clock::time_point now) const;

    std::uint64_t rate_;
    std::uint64_t stall_every_;
    std::chrono::milliseconds stall_for_;
    double tokens_ = 1; // bytes the rate allows now
    double burst_;      // most bytes the rate allows at once
    clock::time_point refilled_ = clock::now();
    std::uint64_t until_stall_;
    clock::time_point stalled_until_{};
};

} // namespace boardtools
