#include "boardsim/shared_frame.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace boardtools {

namespace {

constexpr std::size_t PAGE = 4096;
constexpr std::size_t PIXELS_SIZE = static_cast<std::size_t>(FRAME_SIDE) * FRAME_SIDE;

failure failed(literal what) {
    return {what, errno};
}

// A page costs memory only once it is written: the rows the pictures reach.
void* map_frame(int descriptor, int protection) {
    void* base = mmap(nullptr, shared_frame::size(), protection, MAP_SHARED, descriptor, 0);
    return base == MAP_FAILED ? nullptr : base;
}

} // namespace

std::size_t shared_frame::pixels_offset() {
    return (sizeof(shared_frame) + PAGE - 1) / PAGE * PAGE;
}

std::size_t shared_frame::size() {
    return pixels_offset() + PIXELS_SIZE;
}

frame_sharing::~frame_sharing() {
    if (frame_ != nullptr)
        munmap(frame_, shared_frame::size());
}

result<int> frame_sharing::create() {
    const int memory = memfd_create("boardsim frame", MFD_CLOEXEC);
    if (memory < 0)
        return failed("memfd_create");
    void* base = nullptr;
    if (ftruncate(memory, static_cast<off_t>(shared_frame::size())) != 0 ||
        (base = map_frame(memory, PROT_READ | PROT_WRITE)) == nullptr) {
        const failure why = failed("the frame's memory");
        close(memory);
        return why;
    }
    // A descriptor of its own, opened for reading: the view cannot map the
    // memory for writing, whatever it does.
    const std::string path = "/proc/self/fd/" + std::to_string(memory);
    const int for_view = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const failure why = failed("the frame's memory, for reading");
    close(memory);
    if (for_view < 0) {
        munmap(base, shared_frame::size());
        return why;
    }
    frame_ = new (base) shared_frame{};
    pixels_ = static_cast<std::uint8_t*>(base) + shared_frame::pixels_offset();
    return for_view;
}

void frame_sharing::hand_over(const board& model) {
    const frame_store& frame = model.frame();
    // Odd: whatever the view reads from here on is torn.
    frame_->sequence.store(++sequence_, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    const std::uint64_t written = ++sequence_;
    frame_state& state = frame_->state;
    state.width = frame.width();
    state.height = frame.height();
    for (int i = 0; i < LUT_ENTRIES; ++i)
        state.palette[i] = model.lut(i);
    state.display_on = model.display_on();
    state.mode = model.mode();
    state.rows_received = model.rows();
    // Columns past a row's last write are 0 in the frame, as they are here.
    for (int y = 0; y < frame.height(); ++y) {
        if (frame.row_changed_at(y) <= handed_changes_)
            continue;
        std::memcpy(pixels_ + static_cast<std::size_t>(y) * FRAME_SIDE, frame.row(y),
                    static_cast<std::size_t>(frame.width()));
        frame_->row_written[y] = written;
    }
    handed_changes_ = frame.changes();
    frame_->sequence.store(written, std::memory_order_release);
}

frame_reader::~frame_reader() {
    if (frame_ != nullptr)
        munmap(const_cast<shared_frame*>(frame_), shared_frame::size());
}

result<void> frame_reader::map(int descriptor) {
    void* base = map_frame(descriptor, PROT_READ);
    if (base == nullptr)
        return failed("the frame's memory");
    frame_ = static_cast<const shared_frame*>(base);
    pixels_ = static_cast<const std::uint8_t*>(base) + shared_frame::pixels_offset();
    return {};
}

// A wider frame: every row is copied again at the new width. A taller one:
// its new rows are copied, written or not. After a torn take every row is.
bool frame_reader::take(frame_copy& copy) {
    const std::uint64_t sequence = frame_->sequence.load(std::memory_order_acquire);
    if (sequence % 2 != 0)
        return false;
    const frame_state state = frame_->state;
    if (state.width < 0 || state.width > FRAME_SIDE || state.height < 0 ||
        state.height > FRAME_SIDE)
        return false;
    const bool all = torn_ || state.width != copy.state.width;
    const int old_height = copy.state.height;
    copy.rows.resize(static_cast<std::size_t>(state.height));
    int low = state.height;
    int high = 0;
    for (int y = 0; y < state.height; ++y) {
        if (!all && y < old_height && frame_->row_written[y] <= taken_)
            continue;
        const std::uint8_t* row = pixels_ + static_cast<std::size_t>(y) * FRAME_SIDE;
        copy.rows[y].assign(row, row + state.width);
        low = std::min(low, y);
        high = y + 1;
    }
    std::atomic_thread_fence(std::memory_order_acquire);
    torn_ = frame_->sequence.load(std::memory_order_relaxed) != sequence;
    if (torn_)
        return false;
    copy.state = state;
    copy.changed_low = low;
    copy.changed_high = std::max(low, high);
    taken_ = sequence;
    return true;
}

} // namespace boardtools
