#include "boardsim/traffic_report.h"

#include <cinttypes>
#include <cstdio>

namespace boardtools {

void traffic_stats::reading() {
    if (reading_)
        return;
    if (first_read_ == clock::time_point{})
        first_read_ = clock::now();
    reading_ = true;
}

void traffic_stats::found_empty() {
    if (!reading_)
        return;
    last_read_ = clock::now();
    reading_ = false;
}

void traffic_stats::print(const board& model) {
    found_empty();
    const std::chrono::duration<double> took = last_read_ - first_read_;
    std::fprintf(stderr, "boardsim: stats: bytes=%" PRIu64 " seconds=%.6f outside=%" PRIu64 "\n",
                 model.bytes(), took.count(), model.outside_rows());
}

void warn_of_rows_outside(const board& model) {
    const std::uint64_t rows = model.outside_rows();
    if (rows == 0)
        return;
    std::fprintf(stderr, "boardsim: %" PRIu64 " row packet%s fell outside the %dx%d frame\n", rows,
                 rows == 1 ? "" : "s", FRAME_SIDE, FRAME_SIDE);
}

} // namespace boardtools
