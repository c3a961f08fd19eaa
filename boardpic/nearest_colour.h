// The nearest palette entry to any colour, as error diffusion asks for it
// about once a pixel. Colour space is cut into cells of 4 x 4 x 4 values,
// and each cell, the first time a colour falls in it, is given the entry
// nearest to its middle: a colour's answer differs from its own nearest
// entry only where two entries are within a few values of equally near, and
// the diffusion carries that difference on like any other. To find that
// entry fast, the cells are grouped in blocks of 16 x 16 x 16 values, each
// with the short list of entries that can be nearest to some colour in it.
#pragma once

#include "boardpic/picture.h"

#include <cstdint>
#include <vector>

namespace boardtools {

class nearest_colour {
  public:
    explicit nearest_colour(const std::vector<colour>& palette);

    // The entry nearest to (red, green, blue), each 0 to 255.
    std::uint8_t nearest(int red, int green, int blue) {
        const std::size_t cell =
            (static_cast<std::size_t>(red >> CELL_BITS) << (2 * CELL_SIDE_BITS)) |
            (static_cast<std::size_t>(green >> CELL_BITS) << CELL_SIDE_BITS) |
            static_cast<std::size_t>(blue >> CELL_BITS);
        const std::int16_t known = cells_[cell];
        return known >= 0 ? static_cast<std::uint8_t>(known) : fill(red, green, blue, cell);
    }

  private:
    static constexpr int CELL_BITS = 2;
    static constexpr int CELL_SIDE_BITS = 8 - CELL_BITS;
    static constexpr int BLOCK_BITS = 4;
    static constexpr int BLOCK_SIDE_BITS = 8 - BLOCK_BITS;

    std::uint8_t fill(int red, int green, int blue, std::size_t cell);
    const std::vector<std::uint8_t>& block_list(int red, int green, int blue);

    std::vector<colour> palette_;
    std::vector<std::int16_t> cells_;               // the answer per cell, or -1 before it is asked
    std::vector<std::vector<std::uint8_t>> blocks_; // per block its entries; empty before
};

} // namespace boardtools
