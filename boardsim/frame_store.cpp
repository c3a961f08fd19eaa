#include "boardsim/frame_store.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/mman.h>
#include <system_error>

namespace boardtools {

namespace {

constexpr std::size_t FRAME_BYTES = std::size_t{FRAME_SIDE} * FRAME_SIDE;

std::uint8_t* map_frame() {
    void* pixels =
        mmap(nullptr, FRAME_BYTES, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pixels == MAP_FAILED)
        throw std::system_error(errno, std::generic_category(), "frame memory");
    if (madvise(pixels, FRAME_BYTES, MADV_DONTFORK) != 0) {
        const int failed = errno;
        munmap(pixels, FRAME_BYTES);
        throw std::system_error(failed, std::generic_category(), "frame memory");
    }
    return static_cast<std::uint8_t*>(pixels);
}

} // namespace

void frame_store::unmap::operator()(std::uint8_t* pixels) const {
    munmap(pixels, FRAME_BYTES);
}

frame_store::frame_store() : pixels_(map_frame()) {}

std::uint8_t frame_store::at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return 0;
    return pixels_[row_start(y) + static_cast<std::size_t>(x)];
}

void frame_store::allocate_all() {
    std::memset(pixels_.get(), 0, FRAME_BYTES);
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
    width_ = std::max(width_, end_x);
    height_ = std::max(height_, y + 1);
    row_changed_at_[y] = ++changes_;
    return pixels_.get() + row_start(y);
}

} // namespace boardtools
