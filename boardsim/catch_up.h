// The pause after a read that has caught up with the PC.
#pragma once

#include "platform/window_bytes.h"

#include <cstddef>

namespace boardtools {

// A read that finds fewer bytes than this has caught up with the PC: the
// board then lets the PC get ahead by CATCH_UP_PAUSES pauses before it looks
// again, so that the cache line of the indices is not pulled back and forth
// for every byte, which slows the PC's puts more than the pauses cost.
constexpr std::size_t FEW_BYTES = 64;
constexpr int CATCH_UP_PAUSES = 50;

inline void let_the_pc_get_ahead(std::size_t bytes_read) {
    if (bytes_read < FEW_BYTES)
        for (int i = 0; i < CATCH_UP_PAUSES; ++i)
            cpu_pause();
}

} // namespace boardtools
