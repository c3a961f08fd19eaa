// The three rings of the window, written once for both sides. Each ring has
// one writer, which owns its slots and its head, and one reader, which owns
// its tail; each side reads the other's index afresh whenever it needs it.
// The PC writes the command ring and reads the two reply rings; the board
// (the emulator, the benchmarks, the fuzzers' boards) does the opposite.
//
// The order is on the index accesses themselves (platform/window_bytes.h):
// - the writer stores a slot, then its head with release: a reader that
//   loads that head with acquire reads the slot's new byte;
// - the reader loads a slot, then stores its tail with release: a writer
//   that loads that tail with acquire stores into the slot only after it;
// - slots, and a side's reads of its own index, are relaxed: only one side
//   writes each byte, and the index accesses around them order them.
// The waiting put stores its slot before it loads the tail: the slot that
// head names is never readable, and the board was done with it before its
// tail passed it, a tail that the put that published head loaded with acquire.
#pragma once

#include "ground/result.h"
#include "ground/window_layout.h"
#include "platform/window_bytes.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace boardtools {

constexpr int LINK_EMPTY = -1;

// Unread bytes: empty when head equals tail.
constexpr std::uint8_t ring_count(std::uint8_t head, std::uint8_t tail) {
    return static_cast<std::uint8_t>(head - tail);
}
// Room for the writer: the slot that head names is never readable, so at most 255.
constexpr std::uint8_t ring_space(std::uint8_t head, std::uint8_t tail) {
    return static_cast<std::uint8_t>(tail - head - 1);
}

// How the PC's put treats the command ring. Both wait on a full ring; they
// differ in when the slot is written: the waiting put stores the byte before
// it waits, the immediate put only once there is room.
enum class put_policy { waiting, immediate };

// What a program does when the window fails a put, which cannot go on: the
// memory did not keep the head that the put published before
// (cause::no_board_memory), or a wait for room found the window lost. Each
// program defines it: it tells of failed in a line of its own and ends.
[[noreturn]] void end_on_window_fault(const failure& failed);

// The PC's end of the command ring: owns cmd_head and the slots, reads cmd_tail.
class command_writer {
  public:
    // program names the stall notice.
    command_writer(const window_bytes& w, put_policy policy, const char* program)
        : bytes_(w), policy_(policy), program_(program) {}

    // Publishes one byte. A full ring is waited on, reading both indices on
    // every pass; after two seconds the error stream is told so, once. A
    // window that lost the head published before, or that a wait finds lost,
    // ends the program (end_on_window_fault).
    void put(std::uint8_t byte) const;
    // Publishes count bytes in order, each as put does.
    void put_bytes(std::uint16_t count, const std::uint8_t* bytes) const;
    // Bytes put and not yet read by the board.
    std::uint8_t unread() const;

  private:
    void put_waiting(std::uint8_t byte) const;
    void put_immediate(std::uint8_t byte) const;
    std::uint8_t kept_head(window_bytes w) const;
    void put_block_waiting(std::uint16_t count, const std::uint8_t* bytes) const;
    std::uint8_t put_after(window_bytes w, std::uint8_t byte, std::uint8_t published) const;
    void wait_while_full(window_bytes w) const;
    void tell_stall() const;

    // No head published yet in this run.
    static constexpr int NONE_PUBLISHED = -1;

    window_bytes bytes_;
    put_policy policy_;
    const char* program_;
    // Only the PC moves cmd_head: memory that gives back another value
    // than the one published last does not keep what is written.
    mutable int published_head_ = NONE_PUBLISHED;
};

// The PC's end of one reply ring: owns its tail, reads its head. Never waits.
class reply_reader {
  public:
    reply_reader(const window_bytes& w, ring_place place) : bytes_(w), place_(place) {}

    // The next byte, 0 to 255, or LINK_EMPTY when the ring is empty.
    int get() const;
    // True when the ring holds no byte now.
    bool empty() const {
        return bytes_.load(place_.head, std::memory_order_acquire) ==
               bytes_.load(place_.tail, std::memory_order_relaxed);
    }

  private:
    window_bytes bytes_;
    ring_place place_;
};

// The board's end of the command ring: owns cmd_tail, reads cmd_head. It
// takes cmd_tail as it finds it once, when it starts, and then keeps its own
// count of it: only this side moves it.
class command_reader {
  public:
    explicit command_reader(const window_bytes& w)
        : bytes_(w), tail_(w.load(CMD_TAIL, std::memory_order_relaxed)) {}

    // How many bytes the head shows unread now; they may be taken after this.
    std::size_t unread() const;
    // Takes count of the bytes that unread showed, handing each slot back at once.
    void take(std::uint8_t* into, std::size_t count);

  private:
    window_bytes bytes_;
    std::uint8_t tail_;
};

// The board's end of one reply ring: owns its head, reads its tail. Never
// waits: what does not fit stays queued for a later call.
class reply_writer {
  public:
    reply_writer(const window_bytes& w, ring_place place) : bytes_(w), place_(place) {}

    // Moves bytes from queue (empty, front, pop) while the ring has room;
    // true when any moved.
    template <typename Queue> bool place(Queue& queue) const {
        if (queue.empty())
            return false;
        const window_bytes w = bytes_;
        const ring_place ring = place_;
        std::uint8_t head = w.load(ring.head, std::memory_order_relaxed);       // ours
        const std::uint8_t tail = w.load(ring.tail, std::memory_order_acquire); // the PC's
        bool placed = false;
        while (!queue.empty() && ring_space(head, tail) != 0) {
            w.store(ring.slots + head, queue.front(), std::memory_order_relaxed);
            queue.pop();
            ++head;
            w.store(ring.head, head, std::memory_order_release);
            placed = true;
        }
        return placed;
    }

  private:
    window_bytes bytes_;
    ring_place place_;
};

// The PC's side of the link: the command ring's writer, both reply rings' reader.
struct pc_link {
    pc_link(const window_bytes& w, put_policy policy, const char* program)
        : commands(w, policy, program), out(w, OUTPUT_RING), err(w, ERROR_RING) {}

    command_writer commands;
    reply_reader out;
    reply_reader err;
};

void link_put_byte(pc_link& link, std::uint8_t byte);
int link_get_out(pc_link& link);
int link_get_err(pc_link& link);
// Every byte of text, in order.
void link_put_string(pc_link& link, std::string_view text);
// Every byte of a block, in order: one longer than the ring (a row packet)
// goes through at the pace at which the board reads.
void link_put_bytes(pc_link& link, std::uint16_t count, const std::uint8_t* bytes);

} // namespace boardtools
