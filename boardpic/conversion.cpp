#include "boardpic/conversion.h"

#include "boardpic/bmp_file.h"
#include "boardpic/dither.h"
#include "boardpic/nearest_colour.h"
#include "boardpic/palette.h"
#include "boardpic/refine.h"

namespace boardtools {

std::vector<std::uint8_t> board_bmp(const rgb_picture& picture) {
    if (const std::optional<std::vector<colour>> own = exact_colours(picture))
        return bmp_file(picture.width, picture.height, *own, map_exactly(picture, *own));
    // The first palette holds the picture's colours; where it lacks those
    // that mixes of its neighbours need, the refinement's pixels seek them.
    const std::vector<colour> palette = [&] {
        const std::vector<colour> first = choose_palette({&picture});
        nearest_colour first_search(first);
        index_picture first_indices = diffuse(picture, first, first_search);
        rgb_picture sought;
        refine(picture, first, first_search, first_indices, &sought);
        return choose_palette({&picture, &sought});
    }();
    nearest_colour search(palette);
    index_picture indices = diffuse(picture, palette, search);
    refine(picture, palette, search, indices);
    return bmp_file(picture.width, picture.height, palette, indices);
}

} // namespace boardtools
