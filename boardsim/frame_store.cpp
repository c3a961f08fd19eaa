#include "boardsim/frame_store.h"

#include <algorithm>

namespace {

std::size_t offset_of(int x, int y) {
    return static_cast<std::size_t>(y) * FRAME_SIDE + static_cast<std::size_t>(x);
}

} // namespace

std::uint8_t frame_store::at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return 0;
    return pixels_[offset_of(x, y)];
}

void frame_store::store(int x, int y, std::uint8_t value) {
    if (pixels_.empty())
        pixels_.resize(static_cast<std::size_t>(FRAME_SIDE) * FRAME_SIDE);
    pixels_[offset_of(x, y)] = value;
    width_ = std::max(width_, x + 1);
    height_ = std::max(height_, y + 1);
}
