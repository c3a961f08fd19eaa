// The window's bytes on DOS: segment WINDOW_SEGMENT, which the start-up code
// loads into FS once. Each read or write is one byte through FS.
#pragma once

#include "ground/window_layout.h"

#include <cstdint>

namespace boardtools {

// The build names the segment (a test build another one); else the board's.
#ifdef DOS_WINDOW_SEGMENT
constexpr std::uint16_t WINDOW_SEGMENT = DOS_WINDOW_SEGMENT;
#else
constexpr std::uint16_t WINDOW_SEGMENT = BOARD_SEGMENT;
#endif
struct window_bytes {
    // Address space 257 is clang's FS-relative memory on x86.
    using window_byte = volatile __attribute__((address_space(257))) std::uint8_t;

    std::uint8_t read(std::uint16_t offset) const { return *at(offset); }
    void write(std::uint16_t offset, std::uint8_t value) const { *at(offset) = value; }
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
