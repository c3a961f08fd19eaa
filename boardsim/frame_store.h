// The board's picture memory: one palette index per pixel, addressed by the
// column and row that the row packets name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace boardtools {

constexpr int FRAME_SIDE = 4096;

class frame_store {
  public:
    frame_store();

    // Stores value at (x, y); a pixel outside the frame is counted and dropped.
    void put(int x, int y, std::uint8_t value) {
        if (x >= FRAME_SIDE || y >= FRAME_SIDE) {
            ++outside_;
            return;
        }
        store(x, y, value);
    }
    // Stores value at count pixels from (x, y) to the right; those past the
    // frame's right edge are counted and dropped.
    void put_run(int x, int y, std::uint8_t value, int count);

    // Touches every page of the frame now: a server does this before it
    // serves, so that no page fault of the picture memory slows a transfer.
    void allocate_all();

    // The palette index at (x, y); 0 where nothing was written.
    std::uint8_t at(int x, int y) const;
    // The widest row written (its last column + 1) and the highest row + 1;
    // both 0 while nothing was written.
    int width() const { return width_; }
    int height() const { return height_; }
    std::uint64_t outside() const { return outside_; }
    // Row y's palette indices, FRAME_SIDE of them; 0 where nothing was written.
    const std::uint8_t* row(int y) const { return pixels_.get() + row_start(y); }
    // A count of the writes so far, and its value just after row y was last
    // written: a reader that noted changes() sees which rows changed since.
    std::uint64_t changes() const { return changes_; }
    std::uint64_t row_changed_at(int y) const { return row_changed_at_[y]; }

  private:
    struct unmap {
        void operator()(std::uint8_t* pixels) const;
    };

    static std::size_t row_start(int y) { return static_cast<std::size_t>(y) * FRAME_SIDE; }
    void store(int x, int y, std::uint8_t value);
    // Row y, with the written size grown to take in columns up to end_x.
    std::uint8_t* row_for(int y, int end_x);

    // FRAME_SIDE rows of FRAME_SIDE pixels, zero until written; a page costs
    // memory only once it is touched. Mapped on their own and kept from child
    // processes: a fork, of the command or inside a library, would leave every
    // page write-protected, and the first write to each would then fault in
    // the middle of a transfer.
    std::unique_ptr<std::uint8_t[], unmap> pixels_;
    std::vector<std::uint64_t> row_changed_at_ = std::vector<std::uint64_t>(FRAME_SIDE);
    std::uint64_t changes_ = 0;
    int width_ = 0;
    int height_ = 0;
    std::uint64_t outside_ = 0;
};

} // namespace boardtools
