// How a put waits while the command ring is full: a few polls spinning, then
// short naps, so that a slow board neither burns a core nor waits for the PC.
// It also tells when the wait has lasted long enough for the stall notice.
#pragma once

#include <cstdint>

namespace boardtools {

// One wait that found the ring full; made when the wait begins.
class ring_wait {
  public:
    ring_wait();
    // Waits a little before the next poll of the ring.
    void pause();
    // True once, at the first pause after the wait has lasted two seconds.
    bool notice_due();

  private:
    std::uint32_t started_ = 0; // the platform's clock, in its own units
    std::uint32_t polls_ = 0;
    bool napping_ = false;
    bool late_ = false;
    bool told_ = false;
};

} // namespace boardtools
