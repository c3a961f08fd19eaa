// A console line that starts with "*": its hexadecimal digits go to the board
// as raw bytes, two digits a byte, between "CX\n" and "CA\n".
#pragma once

#include "link/ring.h"

namespace boardtools {

void send_hex_command(pc_link& link, const char* line);

} // namespace boardtools
