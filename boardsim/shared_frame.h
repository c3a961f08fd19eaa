// The frame that boardsim shares with its view: memory that boardsim alone
// writes and the view maps read-only. No lock guards it, so that neither
// side can ever hold up the other: boardsim makes the sequence odd while it
// writes and even again after, and a view that read while it was odd, or
// saw it change, took a torn copy, keeps none of it and reads again on the
// next hand-over (each hand-over ends with a wake-up of the view).
#pragma once

#include "boardsim/board.h"
#include "ground/result.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace boardtools {

// What the view shows besides the pixels.
struct frame_state {
    int width = 0;
    int height = 0;
    std::array<palette_entry, LUT_ENTRIES> palette{};
    bool display_on = true;
    board_mode mode = board_mode::text;
    std::uint64_t rows_received = 0;
};

// The memory's layout: this header, then FRAME_SIDE rows of FRAME_SIDE
// palette indices at pixels_offset.
struct shared_frame {
    std::atomic<std::uint64_t> sequence; // odd while boardsim writes
    frame_state state;
    std::uint64_t row_written[FRAME_SIDE]; // the sequence at which row y was last written

    static std::size_t pixels_offset();
    static std::size_t size();
};
// Shared between two processes, it must not hide a lock inside.
static_assert(std::atomic<std::uint64_t>::is_always_lock_free);

// boardsim's side: it makes the memory and hands over what changed.
class frame_sharing {
  public:
    frame_sharing() = default;
    ~frame_sharing();
    frame_sharing(const frame_sharing&) = delete;
    frame_sharing& operator=(const frame_sharing&) = delete;

    // Makes the memory; the descriptor it gives opens it for reading only,
    // for the view, and is the caller's to close.
    result<int> create();
    // Copies into the memory what changed in model since the last hand-over.
    void hand_over(const board& model);

  private:
    shared_frame* frame_ = nullptr;
    std::uint8_t* pixels_ = nullptr;
    std::uint64_t sequence_ = 0;
    std::uint64_t handed_changes_ = 0;
};

// The view's own copy of the frame, taken whole from the memory.
struct frame_copy {
    frame_state state;
    std::vector<std::vector<std::uint8_t>> rows; // state.height rows of state.width indices
    int changed_low = 0;                         // rows changed by the last take:
    int changed_high = 0;                        // [changed_low, changed_high)
};

// The view's side: it maps the memory that descriptor opens, read-only.
class frame_reader {
  public:
    frame_reader() = default;
    ~frame_reader();
    frame_reader(const frame_reader&) = delete;
    frame_reader& operator=(const frame_reader&) = delete;

    result<void> map(int descriptor);
    // Brings copy up to the memory, with the rows that changed since the last
    // take; false when boardsim wrote meanwhile: copy's state and changed rows
    // are then as they were, and its rows are all taken again next time.
    bool take(frame_copy& copy);

  private:
    const shared_frame* frame_ = nullptr;
    const std::uint8_t* pixels_ = nullptr;
    std::uint64_t taken_ = 0; // the sequence of the last whole take
    bool torn_ = false;       // the last take was torn
};

} // namespace boardtools
