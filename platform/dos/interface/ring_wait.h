// One wait of the PC's put that found the command ring full. pause() waits a
// little before the next poll; notice_due() is true once, when the wait has
// lasted STALL_NOTICE, so that the put can say the board is not reading.
#pragma once

#include <cstdint>

namespace boardtools {

class ring_wait {
  public:
    ring_wait();
    void pause();
    bool notice_due();

  private:
    std::uint32_t start_ticks_;
    bool noticed_ = false;
};

} // namespace boardtools
