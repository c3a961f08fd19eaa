// Google Benchmark of bmpload's encoder on the rows of the generated
// pictures, each beside a memcpy of the same rows into row_buffer: the copy
// is what reading a row costs at best, the encoder's figure what it adds.
#pragma once

#include "bench/pictures.h"

#include <string>

namespace boardtools {

// Registers "encode_row/NAME" and "memcpy_row/NAME" for the picture. Each
// reports bytes_per_second in row bytes taken; encode_row also reports
// packet_bytes_per_second, the rate at which it makes bytes for the ring.
void register_encode_benchmarks(const picture_kind& kind);

} // namespace boardtools
