#include "boardsim/pacer.h"

#include "ground/window_layout.h"

#include <algorithm>
#include <ctime>

namespace boardtools {

namespace {

// The rate is kept over slices this long, and at least a ring's worth: once
// it has held the board back, the pacing lets nothing through until a whole
// slice is due, which the board then reads as fast as the PC puts it. Both
// sides thus wake about once a slice, whatever the rate, and a board that
// reads 5 kB/s wakes some twenty times a second.
constexpr double SLICES_PER_SECOND = 50;
constexpr double RING_BYTES = RING_SIZE - 1;
// The most that a late wake adds to a slice, in slices.
constexpr double LATE_SLICES = 2;

} // namespace

pacer::pacer(std::uint64_t rate, std::uint64_t stall_every, std::chrono::milliseconds stall_for)
    : rate_(rate), stall_every_(stall_every), stall_for_(stall_for),
      burst_(std::max(RING_BYTES, static_cast<double>(rate) / SLICES_PER_SECOND)),
      // A board that starts has been quiet: its first slice is due.
      tokens_(burst_), until_stall_(stall_every) {}

std::size_t pacer::admit(std::size_t waiting) {
    if (!active())
        return waiting;
    const clock::time_point now = clock::now();
    refill(now);
    const std::size_t count = slice(waiting);
    // Short of the bytes that wait: the board sits the next slice out.
    if (rate_ != 0 && tokens_ < static_cast<double>(count))
        refilling_ = true;
    if (count == 0 || wait(now, count) != clock::duration::zero())
        return 0;
    consumed(count, now);
    return count;
}

void pacer::nap(std::size_t count, clock::duration longest) const {
    const auto how_long = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::min(wait(clock::now(), count), longest));
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(how_long);
    const timespec nap{static_cast<std::time_t>(seconds.count()),
                       static_cast<long>((how_long - seconds).count())};
    // Once: a signal that ends it is looked at by the caller.
    nanosleep(&nap, nullptr);
}

std::size_t pacer::slice(std::size_t count) const {
    if (stall_every_ != 0)
        count = static_cast<std::size_t>(std::min<std::uint64_t>(count, until_stall_));
    return count;
}

void pacer::refill(clock::time_point now) {
    if (rate_ == 0)
        return;
    const double seconds = std::chrono::duration<double>(now - refilled_).count();
    // While the board sits a slice out, bytes wait all along: a board that
    // wakes late for its slice gets the time it overslept, so that the rate
    // holds. Else no more than a slice is kept, however long the quiet.
    const double ceiling = refilling_ ? LATE_SLICES * burst_ : std::max(burst_, tokens_);
    tokens_ = std::min(ceiling, tokens_ + seconds * static_cast<double>(rate_));
    refilled_ = now;
    if (tokens_ >= burst_)
        refilling_ = false;
}

void pacer::consumed(std::size_t count, clock::time_point now) {
    if (rate_ != 0)
        tokens_ -= static_cast<double>(count);
    if (stall_every_ == 0)
        return;
    until_stall_ -= count;
    if (until_stall_ == 0) {
        stalled_until_ = now + stall_for_;
        until_stall_ = stall_every_;
    }
}

pacer::clock::duration pacer::wait(clock::time_point now, std::size_t count) const {
    if (now < stalled_until_)
        return stalled_until_ - now;
    if (rate_ == 0)
        return clock::duration::zero();
    const double wanted = std::min(static_cast<double>(slice(count)), burst_);
    if (!refilling_ && tokens_ >= wanted)
        return clock::duration::zero();
    // Until a whole slice is due, once the pacing is short of count.
    const double due = burst_;
    // The tokens were counted at refilled_: the time since has added some.
    const std::chrono::duration<double> missing((due - tokens_) / static_cast<double>(rate_));
    const clock::duration left =
        std::chrono::duration_cast<clock::duration>(missing) - (now - refilled_);
    return std::max(left, clock::duration::zero());
}

} // namespace boardtools
