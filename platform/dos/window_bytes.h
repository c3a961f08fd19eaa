// The board's window under DOS: segment WINDOW_SEGMENT, reached through FS,
// which the start-up code loads once. An offset is the byte's place in it.
#pragma once

#include <cstdint>

namespace boardtools {

class window_bytes {
  public:
    std::uint8_t read(std::uint16_t offset) const { return *at(offset); }
    void write(std::uint16_t offset, std::uint8_t value) const { *at(offset) = value; }

  private:
    // Address space 257 is clang's name for memory reached through FS.
    using fs_byte = volatile __attribute__((address_space(257))) std::uint8_t;
    static fs_byte* at(std::uint16_t offset) {
        return reinterpret_cast<fs_byte*>(static_cast<std::uintptr_t>(offset));
    }
};

} // namespace boardtools
