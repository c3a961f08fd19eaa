// ring_pump [BYTES]: prints the bytes per second that the bare ring protocol moves.
#include "bench/ring_pump.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    const std::size_t count = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 64u << 20;
    std::printf("ring_pump: %zu bytes, %.1f MB/s\n", count,
                ring_pump_bytes_per_second(count) / 1e6);
    return 0;
}
