// The shared window: three 256-byte rings and six index bytes that the PC and
// the board both reach. Every access is one volatile byte, never wider, so the
// other side sees an index either old or new, never torn.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr std::size_t RING_SIZE = 256;
constexpr std::size_t CMD_RING = 0x000;
constexpr std::size_t OUT_RING = 0x100;
constexpr std::size_t ERR_RING = 0x200;
constexpr std::size_t CMD_HEAD = 0x300; // written by the PC
constexpr std::size_t CMD_TAIL = 0x301; // written by the board
constexpr std::size_t OUT_HEAD = 0x302; // written by the board
constexpr std::size_t OUT_TAIL = 0x303; // written by the PC
constexpr std::size_t ERR_HEAD = 0x304; // written by the board
constexpr std::size_t ERR_TAIL = 0x305; // written by the PC
constexpr std::size_t WINDOW_SIZE = 0x306;

// The window that the link operations of this process work on.
extern volatile std::uint8_t* link_window;

inline void window_attach(volatile std::uint8_t* base) {
    link_window = base;
}
inline std::uint8_t window_read(std::size_t offset) {
    return link_window[offset];
}
inline void window_write(std::size_t offset, std::uint8_t value) {
    link_window[offset] = value;
}

// Tells the processor that this is a loop polling the window: it then spins
// with less power and without flooding the memory system with reads.
inline void cpu_pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}
