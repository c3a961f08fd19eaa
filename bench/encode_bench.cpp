#include "bench/encode_bench.h"

#include "bmpload/bmp_input.h"
#include "bmpload/row_packet.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <memory>
#include <vector>

namespace boardtools {

namespace {

struct picture_rows_in_memory {
    picture_kind kind;
    std::vector<std::uint8_t> rows;
    std::size_t row_size;
};

// The row and the packet live as long as the run, as in bmpload.
std::uint8_t row_buffer[ROW_BUFFER_SIZE];
row_encoder encoder;

// One row per iteration, in file order and round again, as bmpload takes them.
void encode_rows(benchmark::State& state, const picture_rows_in_memory& picture) {
    const picture_size size{picture.kind.width, picture.kind.height};
    const int height = picture.kind.height;
    std::uint64_t packet_bytes = 0;
    int y = 0;
    for (auto _ : state) {
        encoder.begin_row_packet(height - y, size);
        std::memcpy(row_buffer, picture.rows.data() + y * picture.row_size, picture.row_size);
        encoder.encode_row(row_view{row_buffer, size.width});
        benchmark::ClobberMemory();
        packet_bytes += encoder.packet_length;
        encoder.packet_length = 0;
        y = y + 1 == height ? 0 : y + 1;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * picture.row_size));
    state.counters["packet_bytes_per_second"] =
        benchmark::Counter(static_cast<double>(packet_bytes), benchmark::Counter::kIsRate);
}

void copy_rows(benchmark::State& state, const picture_rows_in_memory& picture) {
    const int height = picture.kind.height;
    int y = 0;
    for (auto _ : state) {
        std::memcpy(row_buffer, picture.rows.data() + y * picture.row_size, picture.row_size);
        benchmark::ClobberMemory();
        y = y + 1 == height ? 0 : y + 1;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * picture.row_size));
}

} // namespace

void register_encode_benchmarks(const picture_kind& kind) {
    auto picture = std::make_shared<picture_rows_in_memory>(
        picture_rows_in_memory{kind, picture_rows(kind), stored_row_size(kind.width)});
    benchmark::RegisterBenchmark(
        ("encode_row/" + kind.name).c_str(),
        [picture](benchmark::State& state) { encode_rows(state, *picture); });
    benchmark::RegisterBenchmark(
        ("memcpy_row/" + kind.name).c_str(),
        [picture](benchmark::State& state) { copy_rows(state, *picture); });
}

} // namespace boardtools
