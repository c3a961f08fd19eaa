// Turning a picture into palette indices: each pixel the index of its colour
// when the palette holds them all, or by error diffusion against the palette.
#pragma once

#include "boardpic/nearest_colour.h"
#include "boardpic/picture.h"

#include <cstdint>
#include <vector>

namespace boardtools {

// One index per pixel, the top row first.
using index_picture = std::vector<std::uint8_t>;

// Every pixel's own colour, which palette must hold.
index_picture map_exactly(const rgb_picture& picture, const std::vector<colour>& palette);

// Serpentine Floyd-Steinberg against the palette's colours: each pixel takes
// the entry nearest to its colour plus the error carried to it, and passes
// what that entry misses on to the pixels not yet done (at most 40 a channel
// carried into one pixel). Bands of rows are diffused at once, each from no
// error at its top, the same bands whatever the number of processors.
// search is the palette's.
index_picture diffuse(const rgb_picture& picture, const std::vector<colour>& palette,
                      const nearest_colour& search);

} // namespace boardtools
