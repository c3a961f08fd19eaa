#include "boardsim/frame_store.h"

#include <algorithm>
#include <cstring>

std::uint8_t frame_store::at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_ || rows_[y].empty())
        return 0;
    return rows_[y][x];
}

void frame_store::put_run(int x, int y, std::uint8_t value, int count) {
    const int inside = y >= FRAME_SIDE ? 0 : std::clamp(FRAME_SIDE - x, 0, count);
    outside_ += static_cast<std::uint64_t>(count - inside);
    if (inside > 0)
        store(x, y, value, inside);
}

void frame_store::store(int x, int y, std::uint8_t value, int count) {
    std::vector<std::uint8_t>& row = rows_[y];
    if (row.empty())
        row.resize(FRAME_SIDE);
    std::memset(row.data() + x, value, static_cast<std::size_t>(count));
    width_ = std::max(width_, x + count);
    height_ = std::max(height_, y + 1);
}
