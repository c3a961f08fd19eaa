// The window's bytes on Linux: a mapping of a simulated window file or of
// the board's memory through /dev/mem.
#pragma once

#include <cstdint>

namespace boardtools {

// What a put calls after it publishes a command byte: a simulated window
// file with a doorbell wakes an emulator asleep on it (platform/doorbell.h);
// the board's memory, and a file without one, have nothing to call.
struct publish_hook {
    void (*call)(void* context) = nullptr;
    void* context = nullptr;
};

class window_bytes {
  public:
    window_bytes() = default;
    explicit window_bytes(volatile std::uint8_t* base, publish_hook publish = {})
        : base_(base), publish_(publish) {}

    std::uint8_t read(std::uint16_t offset) const { return base_[offset]; }
    void write(std::uint16_t offset, std::uint8_t value) const { base_[offset] = value; }
    // One read of the byte at offset, compared with value.
    bool holds(std::uint16_t offset, std::uint8_t value) const { return base_[offset] == value; }
    void published() const {
        if (publish_.call != nullptr)
            publish_.call(publish_.context);
    }

  private:
    volatile std::uint8_t* base_ = nullptr;
    publish_hook publish_;
};

} // namespace boardtools
