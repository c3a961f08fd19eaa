// What the resident boards of the DOS tests and the benchmark share: DOS's
// interrupt vectors and memory blocks, the timer's rate, their timer
// interrupt (resident_tick.S, which calls the board's board_tick()), and
// staying resident.
#pragma once

#include <cstdint>

extern "C" std::uint32_t resident_previous_timer;
extern "C" std::uint16_t resident_chain_every;
extern "C" void resident_timer_entry();

namespace boardtools::resident {

// The timer's input clock divided by 65536 gives the BIOS's 18.2 Hz.
constexpr std::uint16_t BIOS_TIMER_DIVISOR = 0; // stands for 65536
constexpr std::uint8_t TIMER_VECTOR = 0x08;

// Function 25h: interrupt vector number to segment:offset.
inline void set_vector(std::uint8_t number, std::uint16_t segment, std::uint16_t offset) {
    std::uint16_t ax = 0x2500 | number;
    asm volatile("pushw %%ds\n\t"
                 "movw %w2, %%ds\n\t"
                 "int $0x21\n\t"
                 "popw %%ds"
                 : "+a"(ax)
                 : "d"(offset), "r"(segment)
                 : "memory");
}

// Function 35h: the far address that interrupt vector number holds.
inline void get_vector(std::uint8_t number, std::uint16_t& segment, std::uint16_t& offset) {
    std::uint16_t ax = 0x3500 | number;
    asm volatile("int $0x21\n\t"
                 "movw %%es, %0\n\t"
                 "pushw %%ds\n\t"
                 "popw %%es"
                 : "=r"(segment), "=b"(offset), "+a"(ax)
                 :
                 : "memory");
}

// Function 49h: frees the memory block at segment (a resident copy).
inline void free_block(std::uint16_t segment) {
    std::uint16_t ax = 0x4900;
    asm volatile("pushw %%es\n\t"
                 "movw %w1, %%es\n\t"
                 "int $0x21\n\t"
                 "popw %%es"
                 : "+a"(ax)
                 : "r"(segment)
                 : "memory", "cc");
}

inline void write_port(std::uint8_t port, std::uint8_t value) {
    asm volatile("outb %0, %1" : : "a"(value), "Nd"(port));
}

// Timer counter 0 as a rate generator dividing its input clock by divisor.
inline void set_timer_divisor(std::uint16_t divisor) {
    constexpr std::uint8_t TIMER_COMMAND_PORT = 0x43;
    constexpr std::uint8_t TIMER_0_PORT = 0x40;
    constexpr std::uint8_t TIMER_0_RATE = 0x34; // counter 0, low then high byte, rate generator
    write_port(TIMER_COMMAND_PORT, TIMER_0_RATE);
    write_port(TIMER_0_PORT, static_cast<std::uint8_t>(divisor));
    write_port(TIMER_0_PORT, static_cast<std::uint8_t>(divisor >> 8));
}

inline std::uint16_t own_segment() {
    std::uint16_t segment;
    asm("movw %%cs, %0" : "=r"(segment));
    return segment;
}

inline std::uint32_t far_address(std::uint16_t segment, std::uint16_t offset) {
    return (std::uint32_t{segment} << 16) | offset;
}

inline std::uint16_t timer_entry_offset() {
    return static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(&resident_timer_entry));
}

// Points vector at the board's state (state_offset in this program), keeping
// what it held in previous_vector, and runs the timer speed_up times faster
// through resident_timer_entry, which passes every speed_up-th tick on to the
// handler there before.
inline void install(std::uint8_t vector, std::uint16_t state_offset, std::uint32_t& previous_vector,
                    std::uint16_t speed_up) {
    std::uint16_t segment;
    std::uint16_t offset;
    get_vector(vector, segment, offset);
    previous_vector = far_address(segment, offset);
    get_vector(TIMER_VECTOR, segment, offset);
    resident_previous_timer = far_address(segment, offset);
    resident_chain_every = speed_up;
    set_vector(vector, own_segment(), state_offset);
    asm volatile("cli" ::: "memory");
    set_vector(TIMER_VECTOR, own_segment(), timer_entry_offset());
    set_timer_divisor(static_cast<std::uint16_t>(0x10000 / speed_up));
    asm volatile("sti" ::: "memory");
}

// Undoes install for the resident copy at segment, whose vector held
// previous_vector and the timer previous_timer before it: then frees it.
inline void remove(std::uint16_t segment, std::uint8_t vector, std::uint32_t previous_vector,
                   std::uint32_t previous_timer) {
    asm volatile("cli" ::: "memory");
    set_timer_divisor(BIOS_TIMER_DIVISOR);
    set_vector(TIMER_VECTOR, static_cast<std::uint16_t>(previous_timer >> 16),
               static_cast<std::uint16_t>(previous_timer));
    asm volatile("sti" ::: "memory");
    set_vector(vector, static_cast<std::uint16_t>(previous_vector >> 16),
               static_cast<std::uint16_t>(previous_vector));
    free_block(segment);
}

// Function 31h: ends the program and keeps its memory, from the PSP to end.
[[noreturn]] inline void stay_resident(const void* end) {
    const auto paragraphs = static_cast<std::uint16_t>(
        (static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(end)) + 15) / 16);
    asm volatile("int $0x21" : : "a"(std::uint16_t{0x3100}), "d"(paragraphs) : "memory");
    __builtin_unreachable();
}

} // namespace boardtools::resident
