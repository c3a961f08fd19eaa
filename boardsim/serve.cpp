#include "boardsim/serve.h"

#include "boardsim/catch_up.h"
#include "boardsim/idle_backoff.h"
#include "link/window.h"

#include <atomic>

namespace {

// The board's side of the rings: it reads the command ring and writes the
// two reply rings.

// Command bytes put and not yet read.
std::size_t commands_waiting() {
    const std::uint8_t head = window_read(CMD_HEAD); // the PC's index
    const std::uint8_t tail = window_read(CMD_TAIL); // the board's own index
    return static_cast<std::uint8_t>(head - tail);
}

// Reads count of the waiting command bytes into bytes, handing each slot back.
void take_commands(std::uint8_t* bytes, std::size_t count) {
    // The slots must be read after the head that published them.
    std::atomic_thread_fence(std::memory_order_acquire);
    std::uint8_t tail = window_read(CMD_TAIL); // the board's own index
    for (std::size_t i = 0; i < count; ++i) {
        bytes[i] = window_read(CMD_RING + tail);
        ++tail;
        // The slot must be read before cmd_tail hands it back to the PC.
        std::atomic_thread_fence(std::memory_order_release);
        window_write(CMD_TAIL, tail);
    }
}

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

server::server(board& model, command_intake& intake, pacer pace, bool stats)
    : model_(model), intake_(intake), pace_(pace), stats_(stats) {}

void server::serve(const volatile std::sig_atomic_t& stop) {
    idle_backoff idle;
    while (stop == 0) {
        const read_result read = read_commands();
        const bool answered = place_answers();
        if (read == read_result::read || answered)
            idle.reset();
        else if (read == read_result::held_back)
            pace_.nap(LONGEST_NAP);
        else if (idle.wait())
            intake_.quiet();
    }
}

void server::drain(const volatile std::sig_atomic_t& stop) {
    while (stop == 0) {
        const read_result read = read_commands();
        if (read == read_result::nothing)
            return;
        if (read == read_result::held_back)
            pace_.nap(LONGEST_NAP);
        place_answers();
    }
}

bool server::finish() {
    place_answers();
    if (stats_)
        traffic_.print(model_);
    const bool held = intake_.finish();
    warn_of_rows_outside(model_);
    return held;
}

server::read_result server::read_commands() {
    const std::size_t waiting = commands_waiting();
    if (waiting == 0) {
        if (stats_)
            traffic_.found_empty(pace_);
        return read_result::nothing;
    }
    const std::size_t count = pace_.admit(waiting);
    if (count == 0)
        return read_result::held_back;
    std::uint8_t bytes[RING_SIZE];
    take_commands(bytes, count);
    if (stats_)
        traffic_.reading();
    intake_.take(bytes, count);
    let_the_pc_get_ahead(count);
    return read_result::read;
}

bool server::place_answers() {
    const bool out = place_into(model_.output(), OUT_RING, OUT_HEAD, OUT_TAIL);
    const bool err = place_into(model_.errors(), ERR_RING, ERR_HEAD, ERR_TAIL);
    return out || err;
}
