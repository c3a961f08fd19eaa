// The bench board's state, in the resident program's memory, and what the
// other bench programs need to reach it: interrupt vector BENCH_VECTOR points
// at it. The counters cover the span since the last CYCLES /S.
#pragma once

#include "tests/support/dos/resident.h"

#include <cstdint>

namespace boardtools {

constexpr std::uint8_t BENCH_VECTOR = 0x61;
constexpr char BENCH_SIGNATURE[4] = {'B', 'N', 'C', '1'};

struct bench_state {
    char signature[4];
    std::uint32_t ticks;           // timer interrupts served
    std::uint32_t full_ticks;      // of which found the command ring full
    std::uint32_t bytes;           // command bytes read
    std::uint32_t hash;            // FNV-1a of those bytes, in order
    std::uint64_t board_cycles;    // time stamp cycles spent inside board_tick
    std::uint64_t started;         // time stamp of the span's start
    std::uint32_t previous_vector; // what BENCH_VECTOR held before
};

constexpr std::uint32_t FNV_OFFSET = 2166136261u;
constexpr std::uint32_t FNV_PRIME = 16777619u;

// The emulated processor's cycle count (a Pentium's time stamp counter).
inline std::uint64_t time_stamp() {
    std::uint32_t low;
    std::uint32_t high;
    asm volatile("rdtsc" : "=a"(low), "=d"(high));
    return std::uint64_t{high} << 32 | low;
}

// The resident board's state through GS, or nullptr when it is not resident.
inline bench_state __attribute__((address_space(256))) * find_bench_board() {
    std::uint16_t segment;
    std::uint16_t offset;
    resident::get_vector(BENCH_VECTOR, segment, offset);
    asm volatile("movw %0, %%gs" : : "r"(segment) : "memory");
    auto* state = reinterpret_cast<bench_state __attribute__((address_space(256)))*>(
        static_cast<std::uintptr_t>(offset));
    for (int i = 0; i < 4; ++i) {
        if (state->signature[i] != BENCH_SIGNATURE[i])
            return nullptr;
    }
    return state;
}

} // namespace boardtools
