// The window's bytes on DOS: segment WINDOW_SEGMENT, which the start-up code
// loads into FS once. Each read or write is one byte through FS.
#pragma once

#include "ground/window_layout.h"

#include <atomic>
#include <cstdint>

namespace boardtools {

// The build names the segment (a test build another one); else the board's.
#ifdef DOS_WINDOW_SEGMENT
constexpr std::uint16_t WINDOW_SEGMENT = DOS_WINDOW_SEGMENT;
#else
constexpr std::uint16_t WINDOW_SEGMENT = BOARD_SEGMENT;
#endif

// Each access is one volatile byte mov through FS, ordered by a signal
// fence. On x86 an acquire load and a release store are plain movs: all
// their order asks is that the compiler moves no other access across them,
// which the fence says, and the processor keeps them in program order, for
// the board on the bus as for a board on the timer interrupt. Volatile keeps
// the compiler from merging or dropping one. Its own atomic loads of FS
// memory are the same movs, but clang never folds one into the instruction
// that uses the value (a compare, an address), as it does a volatile read:
// that would cost the put two more instructions a byte.
struct window_bytes {
    // Address space 257 is clang's FS-relative memory on x86.
    using window_byte = volatile __attribute__((address_space(257))) std::uint8_t;

    std::uint8_t load(std::uint16_t offset, std::memory_order order) const {
        const std::uint8_t value = *at(offset);
        std::atomic_signal_fence(order);
        return value;
    }
    void store(std::uint16_t offset, std::uint8_t value, std::memory_order order) const {
        std::atomic_signal_fence(order);
        *at(offset) = value;
    }
    // One read of the byte at offset, compared with value: the compare reads
    // the window itself, so the read costs no instruction of its own. The
    // operand gives the offset only, FS makes it the window's byte, and the
    // memory clobber keeps the read in its place among the other accesses.
    bool holds(std::uint16_t offset, std::uint8_t value) const {
        bool equal;
        const auto* byte =
            reinterpret_cast<const std::uint8_t*>(static_cast<std::uintptr_t>(offset));
        asm volatile("cmpb %[value], %%fs:%[byte]"
                     : "=@ccz"(equal)
                     : [byte] "m"(*byte), [value] "q"(value)
                     : "memory");
        return equal;
    }
    // The board's memory holds only the window: there is no one to wake.
    void published() const {}

  private:
    static window_byte* at(std::uint16_t offset) {
        return reinterpret_cast<window_byte*>(static_cast<std::uintptr_t>(offset));
    }
};

} // namespace boardtools
