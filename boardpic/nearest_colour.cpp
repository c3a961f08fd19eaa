#include "boardpic/nearest_colour.h"

#include <algorithm>
#include <array>
#include <climits>

namespace boardtools {

namespace {

constexpr int CHANNELS = 3;
constexpr std::size_t PALETTE_MOST = 256;

int square(int value) {
    return value * value;
}

int distance(const colour& c, const int* at) {
    return square(c.red - at[0]) + square(c.green - at[1]) + square(c.blue - at[2]);
}

} // namespace

nearest_colour::nearest_colour(const std::vector<colour>& palette)
    : palette_(palette), cells_(std::size_t{1} << (3 * CELL_SIDE_BITS), -1),
      blocks_(std::size_t{1} << (3 * BLOCK_SIDE_BITS)) {}

// An entry can be nearest to some colour of the block only when its smallest
// distance to the block is no greater than the largest distance to the block
// of the entry whose largest distance is the smallest.
const std::vector<std::uint8_t>& nearest_colour::block_list(int red, int green, int blue) {
    const int low[CHANNELS] = {red >> BLOCK_BITS << BLOCK_BITS, green >> BLOCK_BITS << BLOCK_BITS,
                               blue >> BLOCK_BITS << BLOCK_BITS};
    const std::size_t block = static_cast<std::size_t>(
        ((low[0] >> BLOCK_BITS) << (2 * BLOCK_SIDE_BITS)) |
        ((low[1] >> BLOCK_BITS) << BLOCK_SIDE_BITS) | (low[2] >> BLOCK_BITS));
    std::vector<std::uint8_t>& list = blocks_[block];
    if (!list.empty())
        return list;
    const int high_offset = (1 << BLOCK_BITS) - 1;
    std::array<int, PALETTE_MOST> nearest{};
    int bound = INT_MAX;
    for (std::size_t i = 0; i < palette_.size(); ++i) {
        const int value[CHANNELS] = {palette_[i].red, palette_[i].green, palette_[i].blue};
        int near_sum = 0;
        int far_sum = 0;
        for (int c = 0; c < CHANNELS; ++c) {
            const int high = low[c] + high_offset;
            near_sum += value[c] < low[c] ? square(low[c] - value[c])
                        : value[c] > high ? square(value[c] - high)
                                          : 0;
            far_sum += std::max(square(value[c] - low[c]), square(value[c] - high));
        }
        nearest[i] = near_sum;
        bound = std::min(bound, far_sum);
    }
    for (std::size_t i = 0; i < palette_.size(); ++i)
        if (nearest[i] <= bound)
            list.push_back(static_cast<std::uint8_t>(i));
    return list;
}

std::uint8_t nearest_colour::fill(int red, int green, int blue, std::size_t cell) {
    constexpr int MIDDLE = 1 << (CELL_BITS - 1);
    const int middle[CHANNELS] = {(red >> CELL_BITS << CELL_BITS) + MIDDLE,
                                  (green >> CELL_BITS << CELL_BITS) + MIDDLE,
                                  (blue >> CELL_BITS << CELL_BITS) + MIDDLE};
    std::uint8_t best = 0;
    int best_distance = INT_MAX;
    for (const std::uint8_t i : block_list(red, green, blue)) {
        const int d = distance(palette_[i], middle);
        if (d < best_distance) {
            best_distance = d;
            best = i;
        }
    }
    cells_[cell] = best;
    return best;
}

} // namespace boardtools
