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

// A picture whose every pixel counts weight times.
struct counted_picture {
    const rgb_picture* picture;
    int weight = 1;
};

// Up to 256 board colours to mix the pictures' colours from: the board
// colours around each of their colours, weighted by how much of it each
// would make in a mix; all of them where they are 256 or fewer, else a
// weighted k-means of them, each centre kept on a board colour.
std::vector<colour> choose_palette(const std::vector<counted_picture>& pictures);

} // namespace boardtools
