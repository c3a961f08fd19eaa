// encode_bench [BENCHMARK FLAGS]: the encoder benchmarks alone, with Google
// Benchmark's own report and flags.
#include "bench/encode_bench.h"

#include <benchmark/benchmark.h>

using namespace boardtools;

int main(int argc, char** argv) {
    for (const picture_kind& kind :
         {picture_kind{"noise-1024x1024", picture_pattern::noise, 1024, 1024},
          picture_kind{"flat-1024x1024", picture_pattern::flat, 1024, 1024},
          picture_kind{"gradient-1024x1024", picture_pattern::gradient, 1024, 1024}})
        register_encode_benchmarks(kind);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
