// The picture benchmark where boardpic is left out: it says so.
#include "bench/picture_bench.h"

namespace boardtools {

picture_bench_figures run_picture_bench(const std::string&) {
    picture_bench_figures figures;
    figures.skipped = "boardpic is left out (libvips was not found; Debian: libvips-dev)";
    figures.costs_skipped = figures.skipped;
    return figures;
}

} // namespace boardtools
