// The shared window (its layout in ground/window_layout.h), reached one
// volatile byte at a time (platform/window_bytes.h).
#pragma once

#include "ground/result.h"
#include "ground/window_layout.h"
#include "platform/window_bytes.h"

#include <cstdint>

namespace boardtools {

// One window; every link operation is handed the window it works on.
class window {
  public:
    explicit window(window_bytes bytes) : bytes_(bytes) {}

    std::uint8_t read(std::uint16_t offset) const { return bytes_.read(offset); }
    void write(std::uint16_t offset, std::uint8_t value) const { bytes_.write(offset, value); }
    // One read of the byte at offset: whether it is value.
    bool holds(std::uint16_t offset, std::uint8_t value) const {
        return bytes_.holds(offset, value);
    }
    // Called after the PC publishes a command byte (platform/window_bytes.h).
    void published() const { bytes_.published(); }
    const window_bytes& bytes() const { return bytes_; }

  private:
    window_bytes bytes_;
};

// Tells in one line on the error stream that program could not reach the
// window: "program: window PATH: reason".
void tell_window_failure(const char* program, const failure& failed);

} // namespace boardtools
