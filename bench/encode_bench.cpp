#include "bench/encode_bench.h"

#include "bmpload/bmp_input.h"
#include "bmpload/row_packet.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <memory>
#include <vector>

namespace {

struct picture_rows_in_memory {
    picture_kind kind;
    std::vector<std::uint8_t> rows;
    std::size_t row_size;
};

void put_u32_le(std::uint32_t value, std::uint8_t* bytes) {
    put_u16_le(static_cast<std::uint16_t>(value & 0xFFFF), bytes);
    put_u16_le(static_cast<std::uint16_t>(value >> 16), bytes + 2);
}

// The encoder reads the picture's size from the information header, as in bmpload.
void take_picture_size(const picture_kind& kind) {
    put_u32_le(static_cast<std::uint32_t>(kind.width), info_header + BI_WIDTH);
    put_u32_le(static_cast<std::uint32_t>(kind.height), info_header + BI_HEIGHT);
}

// One row per iteration, in file order and round again, as bmpload takes them.
void encode_rows(benchmark::State& state, const picture_rows_in_memory& picture) {
    take_picture_size(picture.kind);
    const int height = picture.kind.height;
    std::uint64_t packet_bytes = 0;
    int y = 0;
    for (auto _ : state) {
        begin_row_packet(height - y);
        std::memcpy(row_buffer, picture.rows.data() + y * picture.row_size, picture.row_size);
        encode_row();
        benchmark::ClobberMemory();
        packet_bytes += packet_length;
        packet_length = 0;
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
