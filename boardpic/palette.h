// Choosing the palette: at most 256 of the 4096 colours the board shows, for
// one picture.
#pragma once

#include "boardpic/picture.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace boardtools {

// The picture's own colours, when the board shows each exactly and there are
// at most 256 of them: such a picture needs no dithering.
std::optional<std::vector<colour>> exact_colours(const rgb_picture& picture);

// Pixels counted by colour, in bins fine enough that none straddles a board
// level: how many in each bin, and the sums of their channels. A sum fits in
// 32 bits for the 1024 x 4096 pixels the decoder lets through and as many
// counted pixels again.
class colour_counts {
  public:
    struct bin {
        std::uint32_t count = 0;
        std::uint32_t sum[3] = {};
    };

    explicit colour_counts(const rgb_picture& picture);
    // Adds the pixels of other, each counted weight times.
    void add(const colour_counts& other, std::uint32_t weight);
    const std::vector<bin>& bins() const { return bins_; }

  private:
    std::vector<bin> bins_;
};

// Up to 256 board colours to mix the counted colours from: the board
// colours around each of them, weighted by how much of it each would make
// in a mix; all of them where they are 256 or fewer, else a weighted k-means
// of them, each centre kept on a board colour.
std::vector<colour> choose_palette(const colour_counts& counts);

} // namespace boardtools
