// CYCLES: the clock of the DOS benchmark, in emulated cycles (the time stamp
// counter), with the bench board's counters over the same span.
//
// CYCLES /S: starts a span: the board's counters zeroed, the time noted.
// CYCLES /E: ends it once the board has read the whole command ring, and
//   writes one line on standard output, every figure in hexadecimal: the
//   cycles of the span, the board's own cycles, its ticks, the ticks that
//   found the ring full, the bytes it read and their hash.
// CYCLES /I N: spins N x 65536 turns of a two-instruction loop, a known
//   number of cycles with which the cost of the board's ticks is measured.
#include "bench/dos/bench_state.h"
#include "ground/window_layout.h"
#include "platform/console.h"
#include "platform/dos/program.h"
#include "platform/window_bytes.h"

#include <cstdint>
#include <string_view>

namespace boardtools {

namespace {

constexpr std::uint32_t IDLE_UNIT = 65536;

void write_hex(std::uint64_t value) {
    char digits[18];
    int at = 0;
    for (int shift = 60; shift >= 0; shift -= 4)
        digits[at++] = "0123456789abcdef"[(value >> shift) & 0xF];
    digits[at++] = ' ';
    write_bytes(stream::output, digits, static_cast<std::size_t>(at));
}

int start_span(bench_state __attribute__((address_space(256))) * state) {
    asm volatile("cli" ::: "memory");
    state->ticks = 0;
    state->full_ticks = 0;
    state->bytes = 0;
    state->hash = FNV_OFFSET;
    state->board_cycles = 0;
    state->started = time_stamp();
    asm volatile("sti" ::: "memory");
    return 0;
}

int end_span(bench_state __attribute__((address_space(256))) * state) {
    window_bytes w;
    while (w.load(CMD_HEAD, std::memory_order_relaxed) !=
           w.load(CMD_TAIL, std::memory_order_acquire)) {
    }
    const std::uint64_t ended = time_stamp();
    asm volatile("cli" ::: "memory");
    const std::uint64_t started = state->started;
    const std::uint64_t board_cycles = state->board_cycles;
    const std::uint32_t ticks = state->ticks;
    const std::uint32_t full_ticks = state->full_ticks;
    const std::uint32_t bytes = state->bytes;
    const std::uint32_t hash = state->hash;
    asm volatile("sti" ::: "memory");
    write_hex(ended - started);
    write_hex(board_cycles);
    write_hex(ticks);
    write_hex(full_ticks);
    write_hex(bytes);
    write_hex(hash);
    write_text(stream::output, "\n");
    return 0;
}

int idle(const char* count) {
    std::uint32_t units = 0;
    for (; *count >= '0' && *count <= '9'; ++count)
        units = units * 10 + static_cast<std::uint32_t>(*count - '0');
    std::uint32_t turns = units * IDLE_UNIT;
    if (turns != 0)
        asm volatile("1:\n\t"
                     "decl %0\n\t"
                     "jnz 1b"
                     : "+r"(turns));
    return 0;
}

} // namespace

int program_main(int argc, char** argv) {
    const std::string_view option = argc > 1 ? argv[1] : "";
    auto* state = find_bench_board();
    if (state == nullptr) {
        write_text(stream::error, "cycles: no bench board\n");
        return 1;
    }
    if (option == "/S")
        return start_span(state);
    if (option == "/E")
        return end_span(state);
    if (option == "/I" && argc > 2)
        return idle(argv[2]);
    write_text(stream::error, "usage: CYCLES /S | /E | /I N\n");
    return 1;
}

} // namespace boardtools
