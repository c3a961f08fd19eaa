// How a put waits while the command ring is full: a few microseconds of
// spinning, which catch a board that reads fast, then naps. A nap never lasts
// long enough for the board to drain 255 bytes during it at a rate the spin
// could not catch, so a slow board neither burns a core nor waits for the PC.
// It also tells when the wait has lasted long enough for the stall notice;
// time spent stopped as a job (Ctrl-Z until fg) is not waiting, and is not
// counted. While it naps it looks at the window now and then, so that a
// window cut short or left by its emulator ends the wait.
#pragma once

#include "ground/result.h"
#include "ring_wait_state.h"

#include <cstdint>

namespace boardtools {

// Where a wait reads the time and how it naps: the system's steady clock and
// sleep, or a test's stand-in.
class wait_clock {
  public:
    // Microseconds modulo 2^32: a difference of two is right for any wait
    // under an hour, and the wait's stages are latched long before that.
    virtual std::uint32_t now_us() = 0;
    virtual void nap_us(std::uint32_t us) = 0;

  protected:
    ~wait_clock() = default;
};

// One wait that found the ring full; made when the wait begins. What each
// platform's wait needs beside its start and its notice is its own
// ring_wait_state, empty where the wait only spins.
class ring_wait : ring_wait_state {
  public:
    ring_wait();
    explicit ring_wait(wait_clock& clock);
    // Waits a little before the next poll of the ring. A failure when a look
    // found the window lost (platform/linux/window_loss.h): the wait cannot
    // go on.
    [[nodiscard]] result<void> pause();
    // The ring has room again. A window cut short reads as an empty ring,
    // which ends a wait as room does: a wait that napped looks at the window
    // once more, and fails as pause does.
    [[nodiscard]] result<void> finished();
    // True once, at the first pause after the wait has lasted two seconds.
    bool notice_due() {
        if (!late_ || told_)
            return false;
        told_ = true;
        return true;
    }

  private:
    // Past this long without room the user is told once why nothing moves.
    static constexpr std::uint32_t STALL_NOTICE_US = 2000000;

    void note_time(std::uint32_t now) { late_ = late_ || now - started_ >= STALL_NOTICE_US; }

    wait_clock& clock_;
    std::uint32_t started_;
    bool late_ = false;
    bool told_ = false;
};

} // namespace boardtools
