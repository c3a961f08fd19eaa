#include "boardsim/serve.h"

#include "boardsim/picture.h"
#include "link/window.h"

#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <thread>

namespace {

using clock_type = std::chrono::steady_clock;

// After this long without traffic the polling stops spinning and naps,
// each nap twice the last up to LONGEST_NAP: a long idle costs next to no
// processor time, and a byte put then is seen within about LONGEST_NAP.
constexpr auto SPIN_PHASE = std::chrono::milliseconds(2);
constexpr auto FIRST_NAP = std::chrono::microseconds(50);
constexpr auto LONGEST_NAP = std::chrono::microseconds(2000);
constexpr int SPINS_PER_CLOCK_READ = 64;
// A read that finds fewer bytes than this has caught up with the PC: the
// board then lets the PC get ahead by CATCH_UP_PAUSES pauses before it looks
// again, so that the cache line of the indices is not pulled back and forth
// for every byte, which slows the PC's puts more than the pauses cost.
constexpr std::size_t FEW_BYTES = 64;
constexpr int CATCH_UP_PAUSES = 50;

// How the polling waits while nothing arrives.
class idle_backoff {
  public:
    void reset() {
        spins_ = 0;
        nap_ = clock_type::duration::zero();
    }
    // Waits before the next poll; true when this wait starts the napping.
    // The clock is read only every SPINS_PER_CLOCK_READ polls: a reader that
    // is faster than the PC finds the ring empty often, and must stay cheap.
    bool wait() {
        if (nap_ != clock_type::duration::zero()) {
            std::this_thread::sleep_for(nap_);
            nap_ = std::min<clock_type::duration>(nap_ * 2, LONGEST_NAP);
            return false;
        }
        cpu_pause();
        if (++spins_ % SPINS_PER_CLOCK_READ != 0)
            return false;
        const auto now = clock_type::now();
        if (spins_ == SPINS_PER_CLOCK_READ)
            idle_since_ = now;
        if (now - idle_since_ < SPIN_PHASE)
            return false;
        nap_ = FIRST_NAP;
        return true;
    }

  private:
    int spins_ = 0;
    clock_type::time_point idle_since_;
    clock_type::duration nap_{};
};

// Moves queued answers into one reply ring while it has room.
bool place_into(answer_queue& queue, std::size_t ring, std::size_t head_at, std::size_t tail_at) {
    if (queue.empty())
        return false;
    std::uint8_t head = window_read(head_at);       // the board's own index
    const std::uint8_t tail = window_read(tail_at); // the PC's index
    // The PC's read of a slot must be over before that slot is written again.
    std::atomic_thread_fence(std::memory_order_acquire);
    bool placed = false;
    while (!queue.empty() && static_cast<std::uint8_t>(head + 1) != tail) {
        window_write(ring + head, queue.front());
        queue.pop();
        ++head;
        // The slot must be visible before the head that publishes it.
        std::atomic_thread_fence(std::memory_order_release);
        window_write(head_at, head);
        placed = true;
    }
    return placed;
}

} // namespace

server::server(board& model, const serve_settings& settings, pacer pace)
    : model_(model), settings_(settings), pace_(pace) {}

void server::serve(const volatile std::sig_atomic_t& stop) {
    idle_backoff idle;
    while (stop == 0) {
        const read_result read = read_commands();
        if (settings_.stats)
            note_traffic(read);
        if (settings_.view != nullptr)
            settings_.view->show(model_);
        const bool answered = place_answers();
        if (read == read_result::read || answered) {
            idle.reset();
        } else if (read == read_result::held_back) {
            wait_for_pace();
        } else if (idle.wait()) {
            // Going quiet: what was read so far reaches the record and the trace.
            if (settings_.record != nullptr)
                std::fflush(settings_.record);
            model_.flush_trace();
        }
    }
}

void server::drain() {
    for (;;) {
        const read_result read = read_commands();
        if (settings_.stats)
            note_traffic(read);
        if (read == read_result::nothing)
            return;
        if (read == read_result::held_back)
            wait_for_pace();
        place_answers();
    }
}

bool server::finish() {
    place_answers();
    if (settings_.stats) {
        note_traffic(read_result::nothing);
        const std::chrono::duration<double> took = last_read_ - first_read_;
        std::fprintf(stderr, "boardsim: stats: bytes=%" PRIu64 " seconds=%.6f\n", model_.bytes(),
                     took.count());
    }
    model_.flush_trace();
    if (settings_.record != nullptr)
        std::fflush(settings_.record);
    return show_picture();
}

// The clock is read only at the edges of the traffic, never per byte.
void server::note_traffic(read_result read) {
    if (read == read_result::read && !reading_) {
        if (first_read_ == clock_type::time_point{})
            first_read_ = clock_type::now();
        reading_ = true;
    } else if (read == read_result::nothing && reading_) {
        last_read_ = clock_type::now();
        reading_ = false;
    }
}

server::read_result server::read_commands() {
    const std::uint8_t head = window_read(CMD_HEAD); // the PC's index
    // The slots must be read after the head that published them.
    std::atomic_thread_fence(std::memory_order_acquire);
    std::uint8_t tail = window_read(CMD_TAIL); // the board's own index
    std::size_t count = static_cast<std::uint8_t>(head - tail);
    if (count == 0)
        return read_result::nothing;
    const auto now = pace_.active() ? clock_type::now() : clock_type::time_point{};
    if (pace_.active()) {
        count = std::min(count, pace_.allowance(now));
        if (count == 0)
            return read_result::held_back;
    }
    std::uint8_t bytes[RING_SIZE];
    for (std::size_t i = 0; i < count; ++i) {
        bytes[i] = window_read(CMD_RING + tail);
        ++tail;
        // The slot must be read before cmd_tail hands it back to the PC.
        std::atomic_thread_fence(std::memory_order_release);
        window_write(CMD_TAIL, tail);
    }
    if (pace_.active())
        pace_.consumed(count, now);
    if (settings_.record != nullptr)
        std::fwrite(bytes, 1, count, settings_.record);
    model_.feed(bytes, count);
    if (count < FEW_BYTES)
        for (int i = 0; i < CATCH_UP_PAUSES; ++i)
            cpu_pause();
    if (model_.take_display_turned_on())
        show_picture();
    return read_result::read;
}

// Naps until the pacing lets the next byte through, or LONGEST_NAP at most so
// that answers keep moving and signals are seen.
void server::wait_for_pace() {
    const auto wait = pace_.wait(clock_type::now());
    std::this_thread::sleep_for(std::min<clock_type::duration>(wait, LONGEST_NAP));
}

bool server::place_answers() {
    const bool out = place_into(model_.output(), OUT_RING, OUT_HEAD, OUT_TAIL);
    const bool err = place_into(model_.errors(), ERR_RING, ERR_HEAD, ERR_TAIL);
    return out || err;
}

bool server::show_picture() {
    if (settings_.png.empty())
        return true;
    const char* path = settings_.png.c_str();
    const frame_store& frame = model_.frame();
    if (frame.width() == 0) {
        if (settings_.trace != nullptr)
            std::fprintf(settings_.trace, "boardsim: png %s: nothing drawn, no picture written\n",
                         path);
        return true;
    }
    std::string reason;
    if (!write_picture(settings_.png, model_, reason)) {
        std::fprintf(stderr, "boardsim: png %s: %s\n", path, reason.c_str());
        return false;
    }
    if (settings_.trace != nullptr)
        std::fprintf(settings_.trace, "boardsim: png %s %dx%d\n", path, frame.width(),
                     frame.height());
    return true;
}
