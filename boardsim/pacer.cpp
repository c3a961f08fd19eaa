#include "boardsim/pacer.h"

#include "ground/window_layout.h"

#include <algorithm>
#include <ctime>

namespace boardtools {

namespace {

// The rate is kept over slices this long, and at least a ring's worth (or a
// second's, when that is less): once it has held the board back, the pacing
// lets nothing through until a whole slice is due, which the board then
// reads as fast as the PC puts it. Both sides thus wake about once a slice,
// whatever the rate, and a board that reads 5 kB/s wakes some twenty times
// a second.
constexpr double SLICES_PER_SECOND = 50;
constexpr double RING_BYTES = RING_SIZE - 1;
// The most that the pacing lets through at once, in slices.
constexpr double KEPT_SLICES = 2;

double slice_bytes(std::uint64_t rate) {
    const double per_second = static_cast<double>(rate);
    return std::max(std::min(RING_BYTES, per_second), per_second / SLICES_PER_SECOND);
}

} // namespace

pacer::pacer(std::uint64_t rate, std::uint64_t stall_every, std::chrono::milliseconds stall_for)
    : rate_(rate), stall_every_(stall_every), stall_for_(stall_for), slice_(slice_bytes(rate)),
      // A board that starts has been quiet: its first slice is due.
      tokens_(slice_), until_stall_(stall_every) {}

std::size_t pacer::admit(std::size_t waiting) {
    if (!active())
        return waiting;
    const clock::time_point now = clock::now();
    refill(now);
    if (now < stalled_until_ || refilling_)
        return 0;
    std::size_t count = up_to_stall(waiting);
    if (rate_ != 0 && tokens_ < static_cast<double>(count)) {
        // What is left of the slice, and then the next is sat out.
        count = static_cast<std::size_t>(tokens_);
        sit_out(now, static_cast<double>(count));
    }
    if (count != 0)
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

std::size_t pacer::up_to_stall(std::size_t count) const {
    if (stall_every_ != 0)
        count = static_cast<std::size_t>(std::min<std::uint64_t>(count, until_stall_));
    return count;
}

void pacer::refill(clock::time_point now) {
    if (rate_ == 0)
        return;
    // A board woken late for its slice, or kept waiting by a late PC, makes
    // up for it, so that the rate holds; no more than a little is kept,
    // however long the quiet.
    const double seconds = std::chrono::duration<double>(now - refilled_).count();
    tokens_ = std::min(KEPT_SLICES * slice_, tokens_ + seconds * static_cast<double>(rate_));
    refilled_ = now;
    refilling_ = refilling_ && now < due_;
}

void pacer::sit_out(clock::time_point now, double taken) {
    refilling_ = true;
    const std::chrono::duration<double> missing((slice_ - (tokens_ - taken)) /
                                                static_cast<double>(rate_));
    due_ = now + std::chrono::ceil<clock::duration>(missing);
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
    if (refilling_)
        return std::max(due_ - now, clock::duration::zero());
    const double wanted = std::min(static_cast<double>(up_to_stall(count)), slice_);
    if (tokens_ >= wanted)
        return clock::duration::zero();
    // Short of count, the pacing lets it through with the next slice. The
    // tokens were counted at refilled_: the time since has added some.
    const std::chrono::duration<double> missing((slice_ - tokens_) / static_cast<double>(rate_));
    const clock::duration left =
        std::chrono::duration_cast<clock::duration>(missing) - (now - refilled_);
    return std::max(left, clock::duration::zero());
}

} // namespace boardtools
