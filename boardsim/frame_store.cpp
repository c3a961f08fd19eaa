#include "boardsim/frame_store.h"

#include <algorithm>
#include <cstring>

namespace boardtools {

std::uint8_t frame_store::at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_ || rows_[y].empty())
        return 0;
    return rows_[y][x];
}

void frame_store::allocate_all() {
    for (std::vector<std::uint8_t>& row : rows_)
        row.resize(FRAME_SIDE);
}

void frame_store::put_run(int x, int y, std::uint8_t value, int count) {
    const int inside = y >= FRAME_SIDE ? 0 : std::clamp(FRAME_SIDE - x, 0, count);
    outside_ += static_cast<std::uint64_t>(count - inside);
    if (inside > 0)
        std::memset(row_for(y, x + inside) + x, value, static_cast<std::size_t>(inside));
}

void frame_store::store(int x, int y, std::uint8_t value) {
    row_for(y, x + 1)[x] = value;
}

std::uint8_t* frame_store::row_for(int y, int end_x) {
    std::vector<std::uint8_t>& row = rows_[y];
    if (row.empty())
        row.resize(FRAME_SIDE);
    width_ = std::max(width_, end_x);
    height_ = std::max(height_, y + 1);
    row_changed_at_[y] = ++changes_;
    return row.data();
}

} // namespace boardtools
