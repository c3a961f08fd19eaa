#include "boardsim/traffic_report.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

namespace boardtools {

void traffic_stats::reading() {
    if (reading_)
        return;
    const clock::time_point now = now_();
    if (first_read_ == clock::time_point{})
        first_read_ = now;
    else
        starved_ += std::max(now - starving_from_, clock::duration::zero());
    reading_ = true;
}

void traffic_stats::found_empty(const pacer& pace) {
    if (!reading_)
        return;
    last_read_ = now_();
    starving_from_ = pace.next_byte_at(last_read_);
    reading_ = false;
}

void traffic_stats::print(const board& model) {
    if (reading_)
        last_read_ = now_();
    reading_ = false;
    const std::chrono::duration<double> took = last_read_ - first_read_;
    const std::chrono::duration<double> starved = starved_;
    std::fprintf(stderr,
                 "boardsim: stats: bytes=%" PRIu64 " seconds=%.6f starved=%.6f outside=%" PRIu64
                 "\n",
                 model.bytes(), took.count(), starved.count(), model.outside_rows());
}

void warn_of_rows_outside(const board& model) {
    const std::uint64_t rows = model.outside_rows();
    if (rows == 0)
        return;
    std::fprintf(stderr, "boardsim: %" PRIu64 " row packet%s fell outside the %dx%d frame\n", rows,
                 rows == 1 ? "" : "s", FRAME_SIDE, FRAME_SIDE);
}

} // namespace boardtools
