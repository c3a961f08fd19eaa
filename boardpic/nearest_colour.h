// The nearest palette entry to any colour, as error diffusion and the
// refinement ask for it about once a pixel, from every worker at once.
// Colour space is cut into cells of 4 x 4 x 4 values, and each cell, the
// first time a colour falls in it, is given the entry nearest to its middle:
// a colour's answer differs from its own nearest entry only where two
// entries are within a few values of equally near, and the diffusion carries
// that difference on like any other. To find that entry fast, the cells are
// grouped in blocks of 16 x 16 x 16 values, each with the short list of
// entries that can be nearest to some colour in it, made when first needed.
#pragma once

#include "boardpic/picture.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace boardtools {

class nearest_colour {
  public:
    explicit nearest_colour(const std::vector<colour>& palette);
    ~nearest_colour();
    nearest_colour(const nearest_colour&) = delete;
    nearest_colour& operator=(const nearest_colour&) = delete;

    // The entry nearest to (red, green, blue), each 0 to 255. Workers may
    // ask at once: a cell's answer is the same whoever fills it first.
    std::uint8_t nearest(int red, int green, int blue) const {
        const std::size_t cell =
            (static_cast<std::size_t>(red >> CELL_BITS) << (2 * CELL_SIDE_BITS)) |
            (static_cast<std::size_t>(green >> CELL_BITS) << CELL_SIDE_BITS) |
            static_cast<std::size_t>(blue >> CELL_BITS);
        const std::uint16_t known = cells_[cell].load(std::memory_order_relaxed);
        return known != UNKNOWN ? static_cast<std::uint8_t>(known - 1) : fill(cell);
    }

  private:
    static constexpr int CELL_BITS = 2;
    static constexpr int CELL_SIDE_BITS = 8 - CELL_BITS;
    static constexpr int BLOCK_BITS = 4;
    static constexpr int BLOCK_SIDE_BITS = 8 - BLOCK_BITS;
    static constexpr std::size_t CELLS = std::size_t{1} << (3 * CELL_SIDE_BITS);
    static constexpr std::size_t BLOCKS = std::size_t{1} << (3 * BLOCK_SIDE_BITS);
    static constexpr std::uint16_t UNKNOWN = 0; // else the entry plus one

    using entry_list = std::vector<std::uint8_t>;

    std::uint8_t fill(std::size_t cell) const;
    const entry_list& block_list(std::size_t block) const;
    entry_list entries_near(std::size_t block) const;

    std::vector<colour> palette_;
    std::array<std::vector<float>, 3> channels_; // the palette's, channel by channel
    // Each block's list once made: the first worker to make one keeps it.
    std::unique_ptr<std::atomic<const entry_list*>[]> blocks_;
    std::unique_ptr<std::atomic<std::uint16_t>[]> cells_;
};

} // namespace boardtools
