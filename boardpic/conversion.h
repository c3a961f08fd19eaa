// The whole conversion of a decoded picture into the BMP for the board.
#pragma once

#include "boardpic/picture.h"

#include <cstdint>
#include <vector>

namespace boardtools {

// A picture of at most 256 colours that the board shows exactly, as it is.
// Any other: a palette chosen from its colours; the picture (halved each
// way when large) dithered against it and refined once; a palette chosen
// again from its colours and the colours its refined pixels still sought;
// and the picture dithered and refined against that one.
std::vector<std::uint8_t> board_bmp(const rgb_picture& picture);

} // namespace boardtools
