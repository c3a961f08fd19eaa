#include "link/ring.h"

#include "link/window.h"
#include "platform/ring_wait.h"

#include <atomic>
#include <cstdio>

volatile std::uint8_t* link_window = nullptr;

namespace {

put_policy policy = put_policy::waiting;
const char* program_name = "bmpload";

// Both indices are read afresh on every call: the board moves cmd_tail.
inline bool command_ring_full() {
    return static_cast<std::uint8_t>(window_read(CMD_HEAD) + 1) == window_read(CMD_TAIL);
}

void wait_while_full_slowly() {
    boardtools::ring_wait wait;
    while (command_ring_full()) {
        if (wait.notice_due())
            std::fprintf(stderr,
                         "%s: the board is not reading commands; still waiting (Ctrl-C to give "
                         "up)\n",
                         program_name);
        wait.pause();
    }
}

inline void wait_while_full() {
    if (command_ring_full())
        wait_while_full_slowly();
    // The board's read of the slot we fill next must be over before we write it.
    std::atomic_thread_fence(std::memory_order_acquire);
}

int get_reply(std::size_t ring, std::size_t head, std::size_t tail) {
    const std::uint8_t t = window_read(tail);
    if (window_read(head) == t)
        return LINK_EMPTY;
    // The slot must be read after the head that published it.
    std::atomic_thread_fence(std::memory_order_acquire);
    const std::uint8_t byte = window_read(ring + t);
    // The slot must be read before the tail hands it back to the board.
    std::atomic_thread_fence(std::memory_order_release);
    window_write(tail, static_cast<std::uint8_t>(t + 1));
    return byte;
}

} // namespace

void link_set_put_policy(put_policy chosen, const char* program) {
    policy = chosen;
    program_name = program;
}

void link_put_byte(std::uint8_t byte) {
    const std::uint8_t head = window_read(CMD_HEAD); // ours: only the PC moves it
    if (policy == put_policy::waiting) {
        // The slot named by head is never readable by the board, even when the ring is full.
        window_write(CMD_RING + head, byte);
        wait_while_full();
    } else {
        wait_while_full();
        window_write(CMD_RING + head, byte);
    }
    // The slot must be visible before the head that publishes it.
    std::atomic_thread_fence(std::memory_order_release);
    window_write(CMD_HEAD, static_cast<std::uint8_t>(head + 1));
}

int link_get_out() {
    return get_reply(OUT_RING, OUT_HEAD, OUT_TAIL);
}

int link_get_err() {
    return get_reply(ERR_RING, ERR_HEAD, ERR_TAIL);
}

void link_put_string(const char* text) {
    for (; *text != '\0'; ++text)
        link_put_byte(static_cast<std::uint8_t>(*text));
}

void link_put_bytes(std::uint16_t count, const std::uint8_t* bytes) {
    for (std::uint16_t i = 0; i < count; ++i)
        link_put_byte(bytes[i]);
}
