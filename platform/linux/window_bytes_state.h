// The window's bytes on Linux: a mapping of a simulated window file or of
// the board's memory through /dev/mem.
#pragma once

#include <atomic>
#include <cstdint>

namespace boardtools {

// What a put calls after it publishes a command byte: a simulated window
// file with a doorbell wakes an emulator asleep on it (platform/doorbell.h);
// the board's memory, and a file without one, have nothing to call.
struct publish_hook {
    void (*call)(void* context) = nullptr;
    void* context = nullptr;
};

// Each access is an atomic byte access with its order, and volatile: these
// builtins are what std::atomic_ref is made of, which has no volatile form.
// Without volatile the compiler could in principle merge two reads of the
// other side's index, or answer a read of our own index from our last
// store to it, where holds (does the memory keep our head?) must ask the
// memory itself.
class window_bytes {
  public:
    window_bytes() = default;
    explicit window_bytes(volatile std::uint8_t* base, publish_hook publish = {})
        : base_(base), publish_(publish) {}

    std::uint8_t load(std::uint16_t offset, std::memory_order order) const {
        return __atomic_load_n(base_ + offset, static_cast<int>(order));
    }
    void store(std::uint16_t offset, std::uint8_t value, std::memory_order order) const {
        __atomic_store_n(base_ + offset, value, static_cast<int>(order));
    }
    // One read of the byte at offset, compared with value.
    bool holds(std::uint16_t offset, std::uint8_t value) const {
        return load(offset, std::memory_order_relaxed) == value;
    }
    void published() const {
        if (publish_.call != nullptr)
            publish_.call(publish_.context);
    }

  private:
    volatile std::uint8_t* base_ = nullptr;
    publish_hook publish_;
};

} // namespace boardtools
