#include "boardsim/traffic_report.h"

#include "ground/window_layout.h"

#include <cinttypes>
#include <cstdio>

namespace boardtools {

void traffic_stats::reading() {
    if (reading_)
        return;
    const clock::time_point now = now_();
    if (first_read_ == clock::time_point{})
        first_read_ = now;
    else if (starving_)
        starved_ += now - starving_from_;
    reading_ = true;
    starving_ = false;
}

void traffic_stats::found_empty(const pacer& pace) {
    if (first_read_ == clock::time_point{} || starving_)
        return;
    const clock::time_point now = now_();
    if (reading_)
        last_read_ = now;
    reading_ = false;
    if (pace.admits_at(now, RING_SIZE - 1) > now)
        return;
    starving_ = true;
    starving_from_ = now;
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
