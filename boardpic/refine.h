// Refining a dithered picture against a model of the eye: seen from a
// little way off, a pixel is the average of its neighbours, weighted by a
// Gaussian of sigma 1 pixel. Pixel by pixel, each takes the palette entry
// that brings that blurred picture closest to the original's blurred, the
// others staying as they are, until few change.
#pragma once

#include "boardpic/dither.h"
#include "boardpic/picture.h"

#include <vector>

namespace boardtools {

void refine(const rgb_picture& picture, const std::vector<colour>& palette, index_picture& indices);

} // namespace boardtools
