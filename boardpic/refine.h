// Refining a dithered picture against a model of the eye: seen from a
// little way off, a pixel is the average of its neighbours, weighted by a
// Gaussian of sigma 1 pixel. Pixel by pixel, each takes the palette entry
// that brings that blurred picture closest to the original's blurred, the
// others staying as they are, until few change.
#pragma once

#include "boardpic/dither.h"
#include "boardpic/nearest_colour.h"
#include "boardpic/picture.h"

#include <vector>

namespace boardtools {

// search is the palette's, as the diffusion left it: each worker starts
// from a copy, with the cells the diffusion has filled.
// With sought given, it is left holding the colour each pixel would need at
// the end to cancel the error seen there: what the palette lacked.
void refine(const rgb_picture& picture, const std::vector<colour>& palette,
            const nearest_colour& search, index_picture& indices, rgb_picture* sought = nullptr);

} // namespace boardtools
