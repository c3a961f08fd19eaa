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
    // How many bytes may be read at now.
    std::size_t allowance(clock::time_point now);
    void consumed(std::size_t count, clock::time_point now);
    // How long from now until the next byte may be read, after an allowance of 0.
    clock::duration wait(clock::time_point now) const;

  private:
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
