#include "boardpic/dither.h"

#include "boardpic/board_colours.h"
#include "boardpic/nearest_colour.h"
#include "boardpic/parallel.h"

#include <algorithm>
#include <array>

namespace boardtools {

namespace {

constexpr int CHANNELS = 3;
// Errors are carried in sixteenths, the Floyd-Steinberg weights' unit.
constexpr int WEIGHT_UNIT = 16;
constexpr int AHEAD = 7;        // the next pixel in the row
constexpr int BELOW_BEHIND = 3; // the row below, one back
constexpr int BELOW = 5;
constexpr int BELOW_AHEAD = 1;
// The most error a pixel takes from its neighbours, a channel: where the
// palette cannot reach a colour, unbounded error would pile up and come out
// as a streak of far colours further on.
constexpr int CARRIED_LIMIT = 40;
// Rows diffused as one band: the error lost at a band's top, where nothing
// is carried in, is a row's in this many, and the refinement mends it.
constexpr int DIFFUSION_BAND_ROWS = 64;

int board_index(const colour& c) {
    return ((c.red / BOARD_LEVEL_STEP) * BOARD_LEVELS + c.green / BOARD_LEVEL_STEP) * BOARD_LEVELS +
           c.blue / BOARD_LEVEL_STEP;
}

// Sixteenths to whole values, halves rounded up: an arithmetic shift.
int rounded_sixteenths(int error) {
    return (error + WEIGHT_UNIT / 2) >> 4;
}

// Rows top to end - 1, from no error carried into the first; shown holds
// the palette's red, green and blue, entry by entry.
void diffuse_rows(const rgb_picture& picture, int top, int end, const std::vector<int>& shown,
                  const nearest_colour& search, index_picture& indices) {
    const int width = picture.width;
    // The errors carried into this row and the next, in sixteenths, with a
    // pixel of margin at each end so that no step looks outside them.
    std::vector<int> here((static_cast<std::size_t>(width) + 2) * CHANNELS, 0);
    std::vector<int> below(here.size(), 0);
    for (int y = top; y < end; ++y) {
        const bool forward = y % 2 == 0;
        const int step = forward ? CHANNELS : -CHANNELS;
        const std::uint8_t* row =
            picture.rgb.data() + static_cast<std::size_t>(y) * width * CHANNELS;
        std::uint8_t* out = indices.data() + static_cast<std::size_t>(y) * width;
        std::fill(below.begin(), below.end(), 0);
        int x = forward ? 0 : width - 1;
        for (int i = 0; i < width; ++i, x += forward ? 1 : -1) {
            const std::uint8_t* pixel = row + x * CHANNELS;
            int* carried = here.data() + (x + 1) * CHANNELS;
            int* under = below.data() + (x + 1) * CHANNELS;
            int wanted[CHANNELS];
            for (int c = 0; c < CHANNELS; ++c)
                wanted[c] = std::clamp(pixel[c] + std::clamp(rounded_sixteenths(carried[c]),
                                                             -CARRIED_LIMIT, CARRIED_LIMIT),
                                       0, 255);
            const std::uint8_t chosen = search.nearest(wanted[0], wanted[1], wanted[2]);
            out[x] = chosen;
            const int* got = shown.data() + chosen * CHANNELS;
            for (int c = 0; c < CHANNELS; ++c) {
                const int error = wanted[c] - got[c];
                carried[step + c] += error * AHEAD;
                under[-step + c] += error * BELOW_BEHIND;
                under[c] += error * BELOW;
                under[step + c] += error * BELOW_AHEAD;
            }
        }
        std::swap(here, below);
    }
}

} // namespace

index_picture map_exactly(const rgb_picture& picture, const std::vector<colour>& palette) {
    std::array<std::uint8_t, BOARD_COLOURS> index_of{};
    for (std::size_t i = 0; i < palette.size(); ++i)
        index_of[static_cast<std::size_t>(board_index(palette[i]))] = static_cast<std::uint8_t>(i);
    index_picture indices(picture.pixels());
    for (std::size_t p = 0; p < indices.size(); ++p) {
        const std::uint8_t* pixel = picture.rgb.data() + p * CHANNELS;
        indices[p] =
            index_of[static_cast<std::size_t>(board_index({pixel[0], pixel[1], pixel[2]}))];
    }
    return indices;
}

index_picture diffuse(const rgb_picture& picture, const std::vector<colour>& palette,
                      const nearest_colour& search) {
    index_picture indices(picture.pixels());
    std::vector<int> shown;
    for (const colour& c : palette)
        shown.insert(shown.end(), {c.red, c.green, c.blue});
    const int bands = (picture.height + DIFFUSION_BAND_ROWS - 1) / DIFFUSION_BAND_ROWS;
    for_each_job(bands, [&](int band, int) {
        const int top = band * DIFFUSION_BAND_ROWS;
        diffuse_rows(picture, top, std::min(picture.height, top + DIFFUSION_BAND_ROWS), shown,
                     search, indices);
    });
    return indices;
}

} // namespace boardtools
