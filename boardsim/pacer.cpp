#include "boardsim/pacer.h"

#include "ground/window_layout.h"

#include <algorithm>
#include <ctime>

namespace boardtools {

namespace {

// The rate is kept over slices this long: bursts within one slice are
// allowed, and always a whole ring's worth, which the board reads at once.
constexpr double RATE_SLICES_PER_SECOND = 100;
constexpr double RING_BYTES = RING_SIZE - 1;

} // namespace

pacer::pacer(std::uint64_t rate, std::uint64_t stall_every, std::chrono::milliseconds stall_for)
    : rate_(rate), stall_every_(stall_every), stall_for_(stall_for),
      burst_(std::max(RING_BYTES, static_cast<double>(rate) / RATE_SLICES_PER_SECOND)),
      until_stall_(stall_every) {}

std::size_t pacer::admit(std::size_t waiting) {
    if (!active())
        return waiting;
    const clock::time_point now = clock::now();
    refill(now);
    const std::size_t count = slice(waiting);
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
    tokens_ = std::min(burst_, tokens_ + seconds * static_cast<double>(rate_));
    refilled_ = now;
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
    const double wanted = std::min(static_cast<double>(slice(count)), burst_);
    if (rate_ == 0 || tokens_ >= wanted)
        return clock::duration::zero();
    // The tokens were counted at refilled_: the time since has added some.
    const std::chrono::duration<double> missing((wanted - tokens_) / static_cast<double>(rate_));
    const clock::duration left =
        std::chrono::duration_cast<clock::duration>(missing) - (now - refilled_);
    return std::max(left, clock::duration::zero());
}

} // namespace boardtools
