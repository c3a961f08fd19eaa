// The window inside a PC's physical memory image, as /dev/mem is the real
// PC's: an emulator's guest RAM file (QEMU's memory-backend-file with
// share=on), where the offset of a byte of the low megabyte is its physical
// address. The window lies at REAL_BOARD_ADDRESS in it; only the window's page
// is mapped and only its bytes are touched, so the guest's other memory stays
// its own. Nobody there rings a doorbell: the board side polls.
#pragma once

#include "ground/result.h"
#include "platform/linux/window_lock.h"
#include "platform/linux/window_map.h"

#include <string>

namespace boardtools {

// Maps the window inside the memory image at path for side, once side's lock
// is taken (on the window's own lock bytes in the image, as on /dev/mem: a
// lock never writes a byte). The image is never made or resized: a missing
// one, or one that is not a regular file of the user's own with one name, is
// writable by group or others, or ends before the window's last byte, is
// refused.
[[nodiscard]] result<mapped_window> map_memory_image(const std::string& path, window_side side);

// Where the window lies in the image, as the messages write it: "0x" and
// upper-case hexadecimal digits.
const char* window_address_text();

} // namespace boardtools
