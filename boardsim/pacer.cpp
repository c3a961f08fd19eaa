#include "boardsim/pacer.h"

#include <algorithm>
#include <limits>
#include <thread>

namespace boardtools {

namespace {

// The rate is kept over slices this long: bursts within one slice are allowed.
constexpr double RATE_SLICES_PER_SECOND = 100;

} // namespace

pacer::pacer(std::uint64_t rate, std::uint64_t stall_every, std::chrono::milliseconds stall_for)
    : rate_(rate), stall_every_(stall_every), stall_for_(stall_for),
      burst_(std::max(1.0, static_cast<double>(rate) / RATE_SLICES_PER_SECOND)),
      until_stall_(stall_every) {}

std::size_t pacer::admit(std::size_t waiting) {
    if (!active())
        return waiting;
    const clock::time_point now = clock::now();
    const std::size_t count = std::min(waiting, allowance(now));
    if (count > 0)
        consumed(count, now);
    return count;
}

void pacer::nap(clock::duration longest) const {
    std::this_thread::sleep_for(std::min(wait(clock::now()), longest));
}

std::size_t pacer::allowance(clock::time_point now) {
    std::uint64_t allowed = std::numeric_limits<std::size_t>::max();
    if (stall_every_ != 0) {
        if (now < stalled_until_)
            return 0;
        allowed = until_stall_;
    }
    if (rate_ != 0) {
        const double seconds = std::chrono::duration<double>(now - refilled_).count();
        tokens_ = std::min(burst_, tokens_ + seconds * static_cast<double>(rate_));
        refilled_ = now;
        allowed = std::min<std::uint64_t>(allowed, static_cast<std::uint64_t>(tokens_));
    }
    return static_cast<std::size_t>(allowed);
}

void pacer::consumed(std::size_t count, clock::time_point now) {
    if (rate_ != 0)
        tokens_ -= static_cast<double>(count);
    if (stall_every_ == 0 || count == 0)
        return;
    until_stall_ -= count;
    if (until_stall_ == 0) {
        stalled_until_ = now + stall_for_;
        until_stall_ = stall_every_;
    }
}

pacer::clock::duration pacer::wait(clock::time_point now) const {
    if (now < stalled_until_)
        return stalled_until_ - now;
    if (rate_ == 0 || tokens_ >= 1)
        return clock::duration::zero();
    // The tokens were counted at refilled_: the time since has added some.
    const std::chrono::duration<double> missing((1 - tokens_) / static_cast<double>(rate_));
    const clock::duration left =
        std::chrono::duration_cast<clock::duration>(missing) - (now - refilled_);
    return std::max(left, clock::duration::zero());
}

} // namespace boardtools
