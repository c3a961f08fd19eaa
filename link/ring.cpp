#include "link/ring.h"

#include "ground/format.h"
#include "platform/console.h"
#include "platform/ring_wait.h"
#include "platform/stop_deferral.h"

#include <utility>

namespace boardtools {

namespace {

constexpr const char* STALL_NOTICE =
    ": the board is not reading commands; still waiting (Ctrl-C to give up)\n";
constexpr std::size_t NOTICE_BUFFER_SIZE = 128;

// Memory that gives back another head than the one published last does not
// keep what is written: ROM, or nothing at all.
constexpr failure FORGETS{"window", cause::no_board_memory};

constexpr auto relaxed = std::memory_order_relaxed;
constexpr auto acquire = std::memory_order_acquire;
constexpr auto release = std::memory_order_release;

// Both indices are read afresh on every call: the board moves cmd_tail.
bool command_ring_full(window_bytes w) {
    const std::uint8_t head = w.load(CMD_HEAD, relaxed); // ours
    const std::uint8_t tail = w.load(CMD_TAIL, acquire); // the board's
    return ring_space(head, tail) == 0;
}

} // namespace

// cmd_head, read afresh. Only the PC moves it: memory that gives back
// another value than the one published last does not keep what is written.
[[gnu::always_inline]] inline std::uint8_t command_writer::kept_head(window_bytes w) const {
    const std::uint8_t head = w.load(CMD_HEAD, relaxed);
    if (published_head_ != NONE_PUBLISHED && head != published_head_) [[unlikely]]
        end_on_window_fault(FORGETS);
    return head;
}

// bmpload's put. The slot that cmd_head names is free even in a full ring,
// so the byte goes in at once; cmd_head moves on once the board has made
// room, and from that store on the board may read the byte. The window is
// copied into a local first in every put: the byte accesses could otherwise
// be taken to change the copy held in *this, which would then be read again
// for every access.
[[gnu::always_inline]] inline void command_writer::put_waiting(std::uint8_t byte) const {
    const window_bytes w = bytes_;
    w.store(CMD_RING + w.load(CMD_HEAD, relaxed), byte, relaxed);
    const std::uint8_t head = kept_head(w);
    const auto next = static_cast<std::uint8_t>(head + 1);
    if (next == w.load(CMD_TAIL, acquire)) [[unlikely]] // full: the tail sits one past head
        wait_while_full(w);
    w.store(CMD_HEAD, next, release);
    published_head_ = next;
    w.published();
}

// boardcmd's put: the byte goes in once the ring has room, and is published
// at once. Publishing onto a full ring would make it look empty, so a full
// ring is waited on as the waiting put does.
void command_writer::put_immediate(std::uint8_t byte) const {
    const window_bytes w = bytes_;
    const std::uint8_t head = kept_head(w);
    const auto next = static_cast<std::uint8_t>(head + 1);
    if (next == w.load(CMD_TAIL, acquire)) [[unlikely]]
        wait_while_full(w);
    w.store(CMD_RING + head, byte, relaxed);
    w.store(CMD_HEAD, next, release);
    published_head_ = next;
    w.published();
}

void command_writer::put(std::uint8_t byte) const {
    if (policy_ == put_policy::waiting)
        put_waiting(byte);
    else
        put_immediate(byte);
}

void command_writer::put_bytes(std::uint16_t count, const std::uint8_t* bytes) const {
    if (policy_ == put_policy::waiting) {
        put_block_waiting(count, bytes);
        return;
    }
    for (const std::uint8_t* const end = bytes + count; bytes != end; ++bytes)
        put_immediate(*bytes);
}

// The fast path, for DOS speed: bmpload's commands and rows, put by the
// waiting put. Each byte makes put_waiting's accesses, in its order and with
// its orders; what differs is only what the compiler may keep in registers,
// which on DOS is most of the cost of a byte. After the first byte, which
// put_waiting puts, the head published last stays in a register across the
// block, and the head read afresh is compared with it in the instruction
// that reads it (window_bytes::holds); eight bytes a turn, written out, cut
// the loop's own instructions to under half of one a byte. The DOS benchmark
// (bench/dos_bench.cpp) holds it to its speed, the ring tests to
// put_waiting's behaviour.

// One byte of the fast path, after a put that published published; returns
// the head it publishes.
[[gnu::always_inline]] inline std::uint8_t
command_writer::put_after(window_bytes w, std::uint8_t byte, std::uint8_t published) const {
    w.store(CMD_RING + w.load(CMD_HEAD, relaxed), byte, relaxed);
    if (!w.holds(CMD_HEAD, published)) [[unlikely]]
        end_on_window_fault(FORGETS);
    const auto next = static_cast<std::uint8_t>(published + 1);
    if (next == w.load(CMD_TAIL, acquire)) [[unlikely]]
        wait_while_full(w);
    w.store(CMD_HEAD, next, release);
    w.published();
    return next;
}

void command_writer::put_block_waiting(std::uint16_t count, const std::uint8_t* bytes) const {
    if (count == 0)
        return;
    const window_bytes w = bytes_;
    const std::uint8_t* const end = bytes + count;
    put_waiting(*bytes++);
    constexpr std::size_t TURN = 8;
    auto published = static_cast<std::uint8_t>(published_head_);
    const auto put_turn = [&]<std::size_t... i>(std::index_sequence<i...>) {
        ((published = put_after(w, bytes[i], published)), ...);
    };
    const std::uint8_t* const turns_end = end - (end - bytes) % TURN;
    for (; bytes != turns_end; bytes += TURN)
        put_turn(std::make_index_sequence<TURN>{});
    for (; bytes != end; ++bytes)
        published = put_after(w, *bytes, published);
    published_head_ = published;
}

std::uint8_t command_writer::unread() const {
    const std::uint8_t head = bytes_.load(CMD_HEAD, relaxed); // ours
    const std::uint8_t tail = bytes_.load(CMD_TAIL, acquire); // the board's
    return ring_count(head, tail);
}

// Out of line: a put finds the ring full only when the board is behind.
[[gnu::noinline]] void command_writer::wait_while_full(window_bytes w) const {
    ring_wait wait;
    do {
        if (const result<void> paused = wait.pause(); !paused)
            end_on_window_fault(paused.error());
        if (wait.notice_due()) {
            tell_stall();
            // The notice offers Ctrl-C: a board that reads no more never
            // lets a held stop signal take effect.
            stop_at_once();
        }
    } while (command_ring_full(w));
    if (const result<void> finished = wait.finished(); !finished)
        end_on_window_fault(finished.error());
}

// One write, so that the line never mixes with another program's output.
void command_writer::tell_stall() const {
    char line[NOTICE_BUFFER_SIZE];
    text_builder notice(line, sizeof line);
    notice.text(program_).text(STALL_NOTICE);
    write_text(stream::error, notice.view());
}

int reply_reader::get() const {
    const window_bytes w = bytes_;
    const ring_place ring = place_;
    const std::uint8_t tail = w.load(ring.tail, relaxed); // ours
    if (ring_count(w.load(ring.head, acquire), tail) == 0)
        return LINK_EMPTY;
    const std::uint8_t byte = w.load(ring.slots + tail, relaxed);
    w.store(ring.tail, static_cast<std::uint8_t>(tail + 1), release); // the slot handed back
    return byte;
}

std::size_t command_reader::unread() const {
    const std::uint8_t head = bytes_.load(CMD_HEAD, acquire); // the PC's
    return ring_count(head, tail_);
}

void command_reader::take(std::uint8_t* into, std::size_t count) {
    const window_bytes w = bytes_;
    std::uint8_t tail = tail_;
    for (std::size_t i = 0; i < count; ++i) {
        into[i] = w.load(CMD_RING + tail, relaxed);
        ++tail;
        w.store(CMD_TAIL, tail, release);
    }
    tail_ = tail;
}

void link_put_byte(pc_link& link, std::uint8_t byte) {
    link.commands.put(byte);
}

int link_get_out(pc_link& link) {
    return link.out.get();
}

int link_get_err(pc_link& link) {
    return link.err.get();
}

void link_put_string(pc_link& link, std::string_view text) {
    link_put_bytes(link, static_cast<std::uint16_t>(text.size()),
                   reinterpret_cast<const std::uint8_t*>(text.data()));
}

void link_put_bytes(pc_link& link, std::uint16_t count, const std::uint8_t* bytes) {
    link.commands.put_bytes(count, bytes);
}

} // namespace boardtools
