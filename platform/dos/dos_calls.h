// The few DOS and BIOS services the runtime is built on, each one int 21h
// function (or one read of the BIOS data area). Near pointers are offsets in
// DS, which the start-up code keeps equal to CS, ES and SS.
#pragma once

#include <cstdint>

namespace boardtools::dos {

constexpr std::uint16_t STDIN = 0;
constexpr std::uint16_t STDOUT = 1;
constexpr std::uint16_t STDERR = 2;

// A DOS call's result: AX, and whether DOS reported an error (carry set),
// in which case AX is the DOS error code.
struct result {
    std::uint16_t ax;
    bool failed;
};

inline std::uint16_t near(const void* p) {
    return static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(p));
}

// Function 3Dh, access mode 0: open read-only; AX is the handle.
inline result open_read(const char* path) {
    std::uint16_t ax = 0x3D00;
    bool failed;
    asm volatile("int $0x21" : "+a"(ax), "=@ccc"(failed) : "d"(near(path)) : "memory");
    return {ax, failed};
}

// Function 3Ch: create (or truncate) a file with normal attributes.
inline result create(const char* path) {
    std::uint16_t ax = 0x3C00;
    bool failed;
    asm volatile("int $0x21"
                 : "+a"(ax), "=@ccc"(failed)
                 : "d"(near(path)), "c"(std::uint16_t{0})
                 : "memory");
    return {ax, failed};
}

// Function 3Fh: read up to count bytes; AX is the number read.
inline result read(std::uint16_t handle, void* into, std::uint16_t count) {
    std::uint16_t ax = 0x3F00;
    bool failed;
    asm volatile("int $0x21"
                 : "+a"(ax), "=@ccc"(failed)
                 : "b"(handle), "c"(count), "d"(near(into))
                 : "memory");
    return {ax, failed};
}

// Function 40h: write count bytes; AX is the number written.
inline result write(std::uint16_t handle, const void* bytes, std::uint16_t count) {
    std::uint16_t ax = 0x4000;
    bool failed;
    asm volatile("int $0x21"
                 : "+a"(ax), "=@ccc"(failed)
                 : "b"(handle), "c"(count), "d"(near(bytes))
                 : "memory");
    return {ax, failed};
}

// Function 42h: move the position; whence 0 from the start, 1 from here,
// 2 from the end. position receives the new position.
inline bool seek(std::uint16_t handle, std::uint8_t whence, std::uint32_t offset,
                 std::uint32_t& position) {
    std::uint16_t ax = 0x4200 | whence;
    std::uint16_t dx = static_cast<std::uint16_t>(offset);
    bool failed;
    asm volatile("int $0x21"
                 : "+a"(ax), "+d"(dx), "=@ccc"(failed)
                 : "b"(handle), "c"(static_cast<std::uint16_t>(offset >> 16))
                 : "memory");
    position = (std::uint32_t{dx} << 16) | ax;
    return !failed;
}

// Function 3Eh: close.
inline void close(std::uint16_t handle) {
    std::uint16_t ax = 0x3E00;
    asm volatile("int $0x21" : "+a"(ax) : "b"(handle) : "memory", "cc");
}

// Function 44h, subfunction 0: true when the handle is a device, not a file.
inline bool is_device(std::uint16_t handle) {
    std::uint16_t ax = 0x4400;
    std::uint16_t dx;
    bool failed;
    asm volatile("int $0x21" : "+a"(ax), "=d"(dx), "=@ccc"(failed) : "b"(handle) : "memory");
    return !failed && (dx & 0x80) != 0;
}

// Function 44h, subfunction 6: true when the handle has input to read; a
// file at its end has none.
inline bool handle_has_input(std::uint16_t handle) {
    std::uint16_t ax = 0x4406;
    bool failed;
    asm volatile("int $0x21" : "+a"(ax), "=@ccc"(failed) : "b"(handle) : "memory");
    return !failed && (ax & 0xFF) != 0;
}

// Function 0Bh: true when standard input has a byte waiting. DOS acts on a
// waiting Ctrl-C here.
inline bool input_waiting() {
    std::uint16_t ax = 0x0B00;
    asm volatile("int $0x21" : "+a"(ax) : : "memory", "cc");
    return (ax & 0xFF) != 0;
}

// Function 08h: one byte of standard input without echo, waiting for it.
inline std::uint8_t read_char() {
    std::uint16_t ax = 0x0800;
    asm volatile("int $0x21" : "+a"(ax) : : "memory", "cc");
    return static_cast<std::uint8_t>(ax);
}

// Function 4Ch: end the program with the given status.
[[noreturn]] inline void terminate(std::uint8_t status) {
    asm volatile("int $0x21" : : "a"(std::uint16_t(0x4C00 | status)) : "memory");
    __builtin_unreachable();
}

// Interrupt 16h, function 01h: the key at the head of the BIOS keyboard
// buffer (scan code in the high byte, character code in the low), left
// there; false when the buffer is empty.
inline bool bios_key_waiting(std::uint16_t& key) {
    std::uint16_t ax = 0x0100;
    bool empty;
    asm volatile("int $0x16" : "+a"(ax), "=@ccz"(empty) : : "memory");
    key = ax;
    return !empty;
}

// Interrupt 16h, function 00h: takes the key at the head of the BIOS
// keyboard buffer, waiting for one when it is empty.
inline void bios_take_key() {
    std::uint16_t ax = 0x0000;
    asm volatile("int $0x16" : "+a"(ax) : : "memory", "cc");
}

// The BIOS break flag, bit 7 of 0040:0071: set on Ctrl-Break, never cleared
// by the BIOS.
constexpr std::uint8_t BREAK_PRESSED = 0x80;

inline bool bios_break_flag() {
    std::uint8_t flags;
    asm volatile("movw %w1, %%gs\n\t"
                 "movb %%gs:0x71, %0"
                 : "=q"(flags)
                 : "r"(std::uint16_t{0x40})
                 : "memory");
    return (flags & BREAK_PRESSED) != 0;
}

inline void clear_bios_break_flag() {
    asm volatile("movw %w0, %%gs\n\t"
                 "andb %1, %%gs:0x71"
                 :
                 : "r"(std::uint16_t{0x40}), "i"(static_cast<std::uint8_t>(~BREAK_PRESSED))
                 : "memory", "cc");
}

// The BIOS tick count at 0040:006C, 18.2 ticks a second since midnight. One
// 32-bit read: the timer interrupt cannot split it. GS serves as scratch for
// reads outside the program's segment.
inline std::uint32_t bios_ticks() {
    std::uint32_t ticks;
    asm volatile("movw %w1, %%gs\n\t"
                 "movl %%gs:0x6c, %0"
                 : "=r"(ticks)
                 : "r"(std::uint16_t{0x40})
                 : "memory");
    return ticks;
}

} // namespace boardtools::dos
