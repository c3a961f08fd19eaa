/*
 * Finds nearest palette entries through two tables filled on demand: a cell not yet known goes to
 * fill, which searches the short list that block_list keeps for the block around it, built by
 * entries_near on first use. Workers share both tables without a lock, through atomics. A cell
 * holds a plain number that may be computed twice without harm, while a block's list lives on the
 * heap, is published once and belongs to the object until its destructor.
 */
#include "boardpic/nearest_colour.h"

#include <algorithm>
#include <array>
#include <climits>

namespace boardtools {

namespace {

constexpr int CHANNELS = 3;
// An entry is told by one byte, and the arrays in entries_near have this fixed size, so a palette
// must hold from 1 to 256 entries.
constexpr std::size_t PALETTE_MOST = 256;

int square(int value) {
    return value * value;
}

// Squared, as only the order of distances matters; at most 3 x 255 x 255 = 195075, well within an
// int.
int distance(const colour& c, const int* at) {
    return square(c.red - at[0]) + square(c.green - at[1]) + square(c.blue - at[2]);
}

// The palette's reds, greens and blues, each in an array of its own.
std::array<std::vector<float>, CHANNELS> channels_of(const std::vector<colour>& palette) {
    std::array<std::vector<float>, CHANNELS> channels;
    for (const colour& c : palette) {
        channels[0].push_back(c.red);
        channels[1].push_back(c.green);
        channels[2].push_back(c.blue);
    }
    return channels;
}

} // namespace

// make_unique zeroes both tables, which is the state the lookups rely on: a null list is one not
// made yet, and a cell of 0 is UNKNOWN.
nearest_colour::nearest_colour(const std::vector<colour>& palette)
    : palette_(palette), channels_(channels_of(palette)),
      blocks_(std::make_unique<std::atomic<const entry_list*>[]>(BLOCKS)),
      cells_(std::make_unique<std::atomic<std::uint16_t>[]>(CELLS)) {}

// No worker may still be asking by now. Blocks that were never needed hold null, which delete
// ignores.
nearest_colour::~nearest_colour() {
    for (std::size_t b = 0; b < BLOCKS; ++b)
        delete blocks_[b].load();
}

// An entry can be nearest to some colour of the block only when its smallest
// distance to the block is no greater than the largest distance to the block
// of the entry whose largest distance is the smallest.
nearest_colour::entry_list nearest_colour::entries_near(std::size_t block) const {
    constexpr std::size_t SIDE_MASK = (1 << BLOCK_SIDE_BITS) - 1;
    constexpr float HIGH_OFFSET = (1 << BLOCK_BITS) - 1;
    // The block number holds red, green and blue in four bits each, red highest. Block 0x123
    // starts at (16, 32, 48) and reaches 15 further in each channel.
    const float low[CHANNELS] = {float((block >> (2 * BLOCK_SIDE_BITS)) << BLOCK_BITS),
                                 float((block >> BLOCK_SIDE_BITS & SIDE_MASK) << BLOCK_BITS),
                                 float((block & SIDE_MASK) << BLOCK_BITS)};
    const std::size_t count = palette_.size();
    std::array<float, PALETTE_MOST> nearest{};
    std::array<float, PALETTE_MOST> farthest{};
    // Channel by channel over all entries, in floats (exact for these
    // whole numbers), which the compiler vectorizes.
    for (int c = 0; c < CHANNELS; ++c) {
        const float* value = channels_[static_cast<std::size_t>(c)].data();
        const float high = low[c] + HIGH_OFFSET;
        for (std::size_t i = 0; i < count; ++i) {
            const float below = low[c] - value[i];
            const float above = value[i] - high;
            // At most one of below and above is positive, and neither is when the value lies
            // inside the block's range. For the range 16 to 31 and a value of 40 they are -24 and
            // 9: nearest grows by 81, farthest by 576, the square of the way to the far end.
            const float outside = below > 0 ? below : above > 0 ? above : 0;
            const float to_low = below * below;
            const float to_high = above * above;
            nearest[i] += outside * outside;
            farthest[i] += to_low > to_high ? to_low : to_high;
        }
    }
    float bound = farthest[0];
    for (std::size_t i = 1; i < count; ++i)
        bound = farthest[i] < bound ? farthest[i] : bound;
    entry_list list;
    // The list is never empty: the entry that set the bound is no farther at its nearest than at
    // its farthest, so it passes. Going upwards keeps the palette's order, which fill's choice
    // between equals depends on.
    for (std::size_t i = 0; i < count; ++i)
        if (nearest[i] <= bound)
            list.push_back(static_cast<std::uint8_t>(i));
    return list;
}

const nearest_colour::entry_list& nearest_colour::block_list(std::size_t block) const {
    std::atomic<const entry_list*>& slot = blocks_[block];
    // Acquire pairs with the release in the exchange below, so a worker that sees the pointer also
    // sees the finished list behind it.
    const entry_list* known = slot.load(std::memory_order_acquire);
    if (known != nullptr)
        return *known;
    const auto* made = new entry_list(entries_near(block));
    // When the slot is no longer null, the exchange fails and puts the winner's pointer in known.
    if (slot.compare_exchange_strong(known, made, std::memory_order_acq_rel))
        return *made;
    delete made; // another worker's came first: the same list
    return *known;
}

std::uint8_t nearest_colour::fill(std::size_t cell) const {
    constexpr int SIDE_MASK = (1 << CELL_SIDE_BITS) - 1;
    constexpr int MIDDLE = 1 << (CELL_BITS - 1);
    // Undoes the packing in nearest(). Colour (200, 100, 50) falls in cell (50, 25, 12), whose
    // middle is (202, 102, 50), and in block (12, 6, 3).
    const int at[CHANNELS] = {static_cast<int>(cell >> (2 * CELL_SIDE_BITS)),
                              static_cast<int>(cell >> CELL_SIDE_BITS) & SIDE_MASK,
                              static_cast<int>(cell) & SIDE_MASK};
    const int middle[CHANNELS] = {(at[0] << CELL_BITS) + MIDDLE, (at[1] << CELL_BITS) + MIDDLE,
                                  (at[2] << CELL_BITS) + MIDDLE};
    constexpr int CELLS_PER_BLOCK_BITS = BLOCK_BITS - CELL_BITS;
    const std::size_t block = static_cast<std::size_t>(
        (at[0] >> CELLS_PER_BLOCK_BITS) << (2 * BLOCK_SIDE_BITS) |
        (at[1] >> CELLS_PER_BLOCK_BITS) << BLOCK_SIDE_BITS | (at[2] >> CELLS_PER_BLOCK_BITS));
    std::uint8_t best = 0;
    int best_distance = INT_MAX;
    for (const std::uint8_t i : block_list(block)) {
        const int d = distance(palette_[i], middle);
        // Strictly less, so of equally near entries the lowest index wins, whichever worker gets
        // here. The middle lies in the block, so the list gives the same answer as the whole
        // palette would.
        if (d < best_distance) {
            best_distance = d;
            best = i;
        }
    }
    // One is added to keep 0 for UNKNOWN; entry 255 becomes 256, which is why cells are 16 bits
    // wide. Relaxed order is enough, because the number is the whole answer and leads to no other
    // data.
    cells_[cell].store(static_cast<std::uint16_t>(best + 1), std::memory_order_relaxed);
    return best;
}

} // namespace boardtools
