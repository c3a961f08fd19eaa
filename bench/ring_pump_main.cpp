// ring_pump [BYTES]: prints the bytes per second that the bare ring protocol
// moves between two processes kept on the first two processors.
#include "bench/ring_pump.h"

#include <cstdio>
#include <cstdlib>

using namespace boardtools;

int main(int argc, char** argv) {
    const std::size_t count = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 16u << 20;
    cpu_pair pair;
    if (!choose_cpu_pair(pair)) {
        std::fputs("ring_pump: needs two processors\n", stderr);
        return 1;
    }
    const double rate = ring_pump_bytes_per_second(count, pair);
    if (rate == 0) {
        std::fputs("ring_pump: the two sides could not be run\n", stderr);
        return 1;
    }
    std::printf("ring_pump: %zu bytes, processors %d and %d, %.2f MB/s\n", count, pair.pc,
                pair.board, rate / 1e6);
    return 0;
}
