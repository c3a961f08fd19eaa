#include "boardpic/conversion.h"

#include "boardpic/bmp_file.h"
#include "boardpic/dither.h"
#include "boardpic/nearest_colour.h"
#include "boardpic/palette.h"
#include "boardpic/parallel.h"
#include "boardpic/refine.h"

#include <algorithm>

namespace boardtools {

namespace {

constexpr int CHANNELS = 3;
// A picture larger than this is halved each way for the first palette's
// round: the colours its pixels seek are much the same at half the size,
// and found in a quarter of the time.
constexpr std::size_t FIRST_ROUND_MOST_PIXELS = 1 << 18;
constexpr int HALVED = 2;

// Each 2 x 2 pixels' mean, rounded; an odd last row or column left out.
rgb_picture halved(const rgb_picture& picture) {
    rgb_picture half{picture.width / HALVED, picture.height / HALVED, {}};
    half.rgb.resize(half.pixels() * CHANNELS);
    const std::size_t row = static_cast<std::size_t>(picture.width) * CHANNELS;
    for_each_job(half.height, [&](int y, int) {
        const std::uint8_t* top = picture.rgb.data() + static_cast<std::size_t>(2 * y) * row;
        std::uint8_t* out = half.rgb.data() + static_cast<std::size_t>(y) * half.width * CHANNELS;
        for (int x = 0; x < half.width; ++x)
            for (int c = 0; c < CHANNELS; ++c) {
                const std::size_t at = static_cast<std::size_t>(2 * x) * CHANNELS + c;
                out[x * CHANNELS + c] = static_cast<std::uint8_t>(
                    (top[at] + top[at + CHANNELS] + top[row + at] + top[row + at + CHANNELS] + 2) /
                    4);
            }
    });
    return half;
}

// The first palette holds the picture's colours; where it lacks those
// that mixes of its neighbours need, the refinement's pixels seek them,
// and the palette is chosen again from both.
std::vector<colour> palette_for(const rgb_picture& picture) {
    const std::vector<colour> first = choose_palette({{&picture}});
    const bool halve = picture.pixels() > FIRST_ROUND_MOST_PIXELS;
    const rgb_picture half = halve ? halved(picture) : rgb_picture{};
    const rgb_picture& trial = halve ? half : picture;
    const nearest_colour first_search(first);
    index_picture first_indices = diffuse(trial, first, first_search);
    const rgb_picture sought = sought_colours(trial, first, first_search, first_indices);
    // The sought colours weigh as much as the picture's own, pixel for pixel.
    const int weight =
        static_cast<int>(picture.pixels() / std::max<std::size_t>(1, sought.pixels()));
    return choose_palette({{&picture}, {&sought, weight}});
}

} // namespace

std::vector<std::uint8_t> board_bmp(const rgb_picture& picture) {
    if (const std::optional<std::vector<colour>> own = exact_colours(picture))
        return bmp_file(picture.width, picture.height, *own, map_exactly(picture, *own));
    const std::vector<colour> palette = palette_for(picture);
    const nearest_colour search(palette);
    index_picture indices = diffuse(picture, palette, search);
    refine(picture, palette, search, indices);
    return bmp_file(picture.width, picture.height, palette, indices);
}

} // namespace boardtools
