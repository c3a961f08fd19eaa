// Holds the reading of the command ring back on request (--rate, --stall),
// so that a PC side can be watched against a slow or stalling board. The
// board reads in slices of 20 ms worth of its rate (a ring's worth at the
// least, or a second's when that is less): all the bytes that wait, as long
// as the slice lasts, and then it sleeps until the next slice is due. A
// board that reads 5 kB/s thus wakes some twenty times a second, to take a
// ring's worth each time, and one that reads 200 kB/s fifty times, to take
// 4 kB each time as fast as the PC puts them.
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
    // How many of the waiting bytes may be read now, counted as read: all of
    // them, or those up to the next stall, or what is left of the slice, or
    // 0, which holds them back until the next slice or the stall's end. The
    // clock is read only while the pacing is active.
    std::size_t admit(std::size_t waiting);
    // Naps until the pacing would let count bytes through at once, or
    // longest at most, so that the caller goes on moving answers and looking
    // at the window; a signal ends the nap early.
    void nap(std::size_t count, clock::duration longest) const;
    // When the pacing would let count bytes through at once, at now or later:
    // what it has let through counts against it, what it holds back does not.
    clock::time_point admits_at(clock::time_point now, std::size_t count) const {
        return now + wait(now, count);
    }

  private:
    // The bytes admitted at once at now, of count: up to the next stall.
    std::size_t up_to_stall(std::size_t count) const;
    void refill(clock::time_point now);
    // Short of the bytes that wait, with taken of them read: nothing more
    // until the next slice is due.
    void sit_out(clock::time_point now, double taken);
    void consumed(std::size_t count, clock::time_point now);
    // How long from now until count bytes may be read at once.
    clock::duration wait(clock::time_point now, std::size_t count) const;

    std::uint64_t rate_;
    std::uint64_t stall_every_;
    std::chrono::milliseconds stall_for_;
    double slice_;            // the bytes read between two sleeps, at the least
    double tokens_;           // bytes the rate allows now
    bool refilling_ = false;  // short of the bytes that waited: until due_
    clock::time_point due_{}; // when the next slice is due
    clock::time_point refilled_ = clock::now();
    std::uint64_t until_stall_;
    clock::time_point stalled_until_{};
};

} // namespace boardtools
