// Choosing the palette: at most 256 of the 4096 colours the board shows, for
// one picture.
#pragma once

#include "boardpic/picture.h"

#include <optional>
#include <vector>

namespace boardtools {

// The picture's own colours, when the board shows each exactly and there are
// at most 256 of them: such a picture needs no dithering.
std::optional<std::vector<colour>> exact_colours(const rgb_picture& picture);

// Up to 256 board colours that error diffusion mixes the picture's colours
// from best: a weighted k-means of the picture's colours, each centre kept on
// a board colour.
std::vector<colour> choose_palette(const rgb_picture& picture);

} // namespace boardtools
