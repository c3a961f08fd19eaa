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

// Up to 256 board colours to mix the pictures' colours from: a weighted
// k-means of the colours of all the pictures, each centre kept on a board
// colour.
std::vector<colour> choose_palette(const std::vector<const rgb_picture*>& pictures);

} // namespace boardtools
