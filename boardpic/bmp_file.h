// The picture as the BMP file bmpload takes: 8 bits a pixel, uncompressed,
// the 40-byte information header, 256 palette entries, rows bottom-up.
#pragma once

#include "boardpic/dither.h"
#include "boardpic/picture.h"

#include <cstdint>
#include <vector>

namespace boardtools {

// The whole file. The palette's entries come first and the rest of the 256
// are black; each channel as written is exactly what the board shows of it.
std::vector<std::uint8_t> bmp_file(int width, int height, const std::vector<colour>& palette,
                                   const index_picture& indices);

} // namespace boardtools
