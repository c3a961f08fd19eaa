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

// Both indices are read afresh on every call: the board moves cmd_tail.
bool command_ring_full(window w) {
    const std::uint8_t head = w.read(CMD_HEAD);
    const std::uint8_t tail = w.read(CMD_TAIL);
    return ring_space(head, tail) == 0;
}

} // namespace

// Only the PC moves cmd_head: memory that gives back another value than the
// one published last does not keep what is written.
[[gnu::always_inline]] inline void command_writer::check_kept(std::uint8_t head) const {
    if (published_head_ != NONE_PUBLISHED && head != published_head_) [[unlikely]]
        end_window_forgets(program_);
}

// The waiting put, inlined wherever bytes are put: each byte costs its
// accesses and little besides, and a full ring is left to wait_while_full.
// The head published is one past the head of the fullness test (tested),
// which is the one the slot was stored at: only the PC moves it. Returns the
// head it published.
[[gnu::always_inline]] inline std::uint8_t command_writer::publish_next(window w,
                                                                        std::uint8_t tested) const {
    const auto next = static_cast<std::uint8_t>(tested + 1);
    if (next == w.read(CMD_TAIL)) [[unlikely]] // full: the board's tail sits one past it
        wait_while_full(w);
    fence_after_reading_tail();
    fence_before_publishing();
    w.write(CMD_HEAD, next);
    w.published();
    return next;
}

// Stores byte in the slot that the head names. The slot named by head is
// never readable by the board, even when the ring is full.
[[gnu::always_inline]] inline void command_writer::store_slot(window w, std::uint8_t byte) const {
    const std::uint8_t head = w.read(CMD_HEAD); // ours
    w.write(CMD_RING + head, byte);
}

// A put that follows one of the same block, which published published: the
// head of the fullness test must be that one.
[[gnu::always_inline]] inline std::uint8_t command_writer::put_after(window w, std::uint8_t byte,
                                                                     std::uint8_t published) const {
    store_slot(w, byte);
    // ours: the head of the fullness test, which only the PC moves
    if (!w.holds(CMD_HEAD, published)) [[unlikely]]
        end_window_forgets(program_);
    return publish_next(w, published);
}

[[gnu::always_inline]] inline void command_writer::put_waiting(window w, std::uint8_t byte) const {
    store_slot(w, byte);
    const std::uint8_t tested = w.read(CMD_HEAD); // ours
    check_kept(tested);
    published_head_ = publish_next(w, tested);
}

// The window is copied into a local first: the byte accesses could otherwise
// be taken to change the copy held in *this, which would then be read again
// for every access.
void command_writer::put(std::uint8_t byte) const {
    const window w = window_;
    if (policy_ == put_policy::waiting) {
        put_waiting(w, byte);
        return;
    }
    const std::uint8_t head = w.read(CMD_HEAD); // ours: only the PC moves it
    check_kept(head);
    if (command_ring_full(w))
        wait_while_full(w);
    fence_after_reading_tail();
    w.write(CMD_RING + head, byte);
    fence_before_publishing();
    const std::uint8_t next = static_cast<std::uint8_t>(head + 1);
    w.write(CMD_HEAD, next);
    published_head_ = next;
    w.published();
}

void command_writer::put_bytes(std::uint16_t count, const std::uint8_t* bytes) const {
    const window w = window_;
    const std::uint8_t* const end = bytes + count;
    if (policy_ != put_policy::waiting) {
        for (; bytes != end; ++bytes)
            put(*bytes);
        return;
    }
    if (bytes == end)
        return;
    put_waiting(w, *bytes++);
    // The head published last is kept in a register across the block, and
    // written back once it is put. Eight bytes a turn, written out, cut the
    // loop's own instructions on DOS to under half of one a byte.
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
    const std::uint8_t head = window_.read(CMD_HEAD); // ours
    const std::uint8_t tail = window_.read(CMD_TAIL); // the board's
    return ring_count(head, tail);
}

// Out of line: a put finds the ring full only when the board is behind.
[[gnu::noinline]] void command_writer::wait_while_full(window w) const {
    ring_wait wait;
    do {
        wait.pause();
        if (wait.notice_due()) {
            tell_stall();
            // The notice offers Ctrl-C: a board that reads no more never
            // lets a held stop signal take effect.
            stop_at_once();
        }
    } while (command_ring_full(w));
    wait.finished();
}

// One write, so that the line never mixes with another program's output.
void command_writer::tell_stall() const {
    char line[NOTICE_BUFFER_SIZE];
    text_builder notice(line, sizeof line);
    notice.text(program_).text(STALL_NOTICE);
    write_text(stream::error, notice.view());
}

int reply_reader::get() const {
    const window w = window_;
    const ring_place ring = place_;
    const std::uint8_t tail = w.read(ring.tail); // ours
    if (ring_count(w.read(ring.head), tail) == 0)
        return LINK_EMPTY;
    fence_after_reading_head();
    const std::uint8_t byte = w.read(ring.slots + tail);
    fence_before_handing_back();
    w.write(ring.tail, static_cast<std::uint8_t>(tail + 1));
    return byte;
}

std::size_t command_reader::unread() const {
    const std::uint8_t head = window_.read(CMD_HEAD); // the PC's
    fence_after_reading_head();
    return ring_count(head, tail_);
}

void command_reader::take(std::uint8_t* into, std::size_t count) {
    const window w = window_;
    std::uint8_t tail = tail_;
    for (std::size_t i = 0; i < count; ++i) {
        into[i] = w.read(CMD_RING + tail);
        ++tail;
        fence_before_handing_back();
        w.write(CMD_TAIL, tail);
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
