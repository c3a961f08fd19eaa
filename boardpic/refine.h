// Refining a dithered picture against a model of the eye: seen from a
// little way off, a pixel is the average of its neighbours, weighted by a
// Gaussian of sigma 1 pixel. Pixel by pixel, each takes the palette entry
// that brings that blurred picture closest to the original's blurred, the
// others staying as they are, then trades entries with a neighbour where
// that brings it closer still; twice over the picture.
#pragma once

#include "boardpic/dither.h"
#include "boardpic/nearest_colour.h"
#include "boardpic/picture.h"

#include <vector>

namespace boardtools {

// search is the palette's.
void refine(const rgb_picture& picture, const std::vector<colour>& palette,
            const nearest_colour& search, index_picture& indices);

// One pass of the same, then the colour each pixel would need to cancel
// the error seen there: what the palette lacked.
rgb_picture sought_colours(const rgb_picture& picture, const std::vector<colour>& palette,
                           const nearest_colour& search, index_picture& indices);

} // namespace boardtools
