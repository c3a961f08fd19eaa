// The window's bytes on DOS: segment WINDOW_SEGMENT, which the start-up code
// loads into FS once. Each read or write is one byte through FS.
#pragma once

#include <cstdint>

#ifndef DOS_WINDOW_SEGMENT
#define DOS_WINDOW_SEGMENT 0xC600
#endif

namespace boardtools {

constexpr std::uint16_t WINDOW_SEGMENT = DOS_WINDOW_SEGMENT;
struct window_bytes {
    // Address space 257 is clang's FS-relative memory on x86.
    using window_byte = volatile __attribute__((address_space(257))) std::uint8_t;

    std::uint8_t read(std::uint16_t offset) const { return *at(offset); }
    void write(std::uint16_t offset, std::uint8_t value) const { *at(offset) = value; }
    // The board's memory holds only the window: there is no one to wake.
    void published() const {}

  private:
    static window_byte* at(std::uint16_t offset) {
        return reinterpret_cast<window_byte*>(static_cast<std::uintptr_t>(offset));
    }
};

} // namespace boardtools
