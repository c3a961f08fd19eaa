// A word beside a simulated window through which the PC wakes an emulator
// that has gone to sleep on it. Polling costs a wake-up every few
// milliseconds for as long as a board is idle; with the doorbell, an idle
// emulator sleeps until a byte is put. The real board has none: its memory
// holds only the window.
#pragma once

#include "platform/window_bytes.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace boardtools {

// Where the word lies in a window file that has one, after the two lock bytes.
constexpr std::uint16_t DOORBELL_OFFSET = 0x308;
constexpr std::uint16_t DOORBELL_END = DOORBELL_OFFSET + sizeof(std::uint32_t);

class doorbell {
  public:
    doorbell() = default;
    explicit doorbell(std::uint32_t* word) : word_(word) {}

    // The PC's side, after each head it publishes: one load while the board
    // is awake. The load may pass the head's store, so the board's first
    // sleep is short (boardsim/serve.cpp).
    void ring() const {
        if (word_ == nullptr)
            return;
        std::atomic_ref<std::uint32_t> asleep(*word_);
        if (asleep.load(std::memory_order_relaxed) != 0 && asleep.exchange(0) != 0)
            syscall(SYS_futex, word_, FUTEX_WAKE, 1, nullptr, nullptr, 0);
    }
    // The hook through which a put rings (window_bytes); one that does
    // nothing when there is no doorbell.
    publish_hook publisher() const;

    // The board's side. arm comes before the board's last look at the ring,
    // sleep after it, disarm once awake.
    bool present() const { return word_ != nullptr; }
    void arm() const;
    // Sleeps until the PC rings, a signal arrives or longest has passed; at
    // once when the PC rang since arm.
    void sleep(std::chrono::nanoseconds longest) const;
    void disarm() const;

  private:
    std::uint32_t* word_ = nullptr; // in the shared mapping; nullptr: no doorbell
};

} // namespace boardtools
