// A small board for the DOS tests: a resident program on the timer
// interrupt, with the timer running TIMER_SPEED_UP times faster than the
// BIOS's 18.2 Hz. Each tick it reads all the command ring holds into its
// capture buffer.
// When it reads the first "\n", it puts its answers into the output and the
// error ring, so that the PC's echo can be seen. Installing it is the
// board's power-on: the window starts zeroed.
//
// BOARD [OUTPUT [ERROR]]: the answers, "~" standing for "\n", "_" for " ".
// BOARD /H [TICKS]: the resident board stops reading for TICKS (HOLD_TICKS
//   when not given; 0 reads again at once) once bytes wait, as a board that
//   stalls and then recovers.
// BOARD /A [OUTPUT [ERROR]]: puts these answers into the reply rings now, as
//   the board would, so that the next program's first echo shows them.
// BOARD /U: removes the resident board and gives the timer back its rate.

#include "ground/window_layout.h"
#include "platform/console.h"
#include "platform/dos/dos_calls.h"
#include "platform/dos/program.h"
#include "platform/window_bytes.h"
#include "tests/dos/board_state.h"
#include "tests/support/dos/resident.h"

#include <charconv>
#include <cstdint>
#include <string_view>

extern "C" char __bss_end[];

namespace boardtools {

namespace {

// 16 x 18.2 ticks a second: the board reads up to 255 bytes a tick, about 74 kB/s.
constexpr std::uint16_t TIMER_SPEED_UP = 16;
// About 2.7 s: longer than the PC's wait before its stall notice.
constexpr std::uint16_t HOLD_TICKS = 50 * TIMER_SPEED_UP;

board_state state;

// The board's side of a reply ring: slot first, then the head.
void put_reply(const window_bytes& w, std::uint16_t ring, std::uint16_t head_at, const char* bytes,
               std::uint8_t count) {
    std::uint8_t head = w.load(head_at, std::memory_order_relaxed); // ours
    for (std::uint8_t i = 0; i < count; ++i) {
        w.store(ring + head, static_cast<std::uint8_t>(bytes[i]), std::memory_order_relaxed);
        head = static_cast<std::uint8_t>(head + 1);
        w.store(head_at, head, std::memory_order_release);
    }
}

void take_answer(const char* from, char* into, std::uint8_t& length) {
    length = 0;
    for (; from != nullptr && *from != '\0' && length < ANSWER_SIZE; ++from) {
        into[length++] = *from == '~' ? '\n' : *from == '_' ? ' ' : *from;
    }
}

int hold_board(int argc, char** argv) {
    std::uint16_t ticks = HOLD_TICKS;
    if (argc > 2) {
        const std::string_view given = argv[2];
        std::from_chars(given.data(), given.data() + given.size(), ticks);
    }
    std::uint16_t segment;
    std::uint16_t at;
    if (!find_board(segment, at)) {
        write_text(stream::error, "board: not resident\n");
        return 1;
    }
    // Both bytes of the count change together for the timer interrupt.
    asm volatile("cli" ::: "memory");
    far_write(static_cast<std::uint16_t>(at + HOLD_TICKS_AT), ticks & 0xFF);
    far_write(static_cast<std::uint16_t>(at + HOLD_TICKS_AT + 1), ticks >> 8);
    asm volatile("sti" ::: "memory");
    write_text(stream::output, "board: holding\n");
    return 0;
}

// Only the resident board's first "\n" writes the reply rings besides, and
// then the answers it was installed with: install it with none.
int answer_now(int argc, char** argv) {
    char output[ANSWER_SIZE];
    char error[ANSWER_SIZE];
    std::uint8_t output_length;
    std::uint8_t error_length;
    take_answer(argc > 2 ? argv[2] : nullptr, output, output_length);
    take_answer(argc > 3 ? argv[3] : nullptr, error, error_length);
    window_bytes w;
    put_reply(w, OUT_RING, OUT_HEAD, output, output_length);
    put_reply(w, ERR_RING, ERR_HEAD, error, error_length);
    write_text(stream::output, "board: answered\n");
    return 0;
}

// The resident copy is this same program: its variables lie at the same
// offsets in its own segment.
int remove_board() {
    std::uint16_t segment;
    std::uint16_t at;
    if (!find_board(segment, at)) {
        write_text(stream::error, "board: not resident\n");
        return 1;
    }
    std::uint16_t timer_segment;
    std::uint16_t timer_offset;
    resident::get_vector(resident::TIMER_VECTOR, timer_segment, timer_offset);
    if (timer_segment != segment || timer_offset != resident::timer_entry_offset()) {
        write_text(stream::error, "board: the timer interrupt was taken over; not removed\n");
        return 1;
    }
    set_far_segment(segment);
    resident::remove(segment, BOARD_VECTOR,
                     far_dword(static_cast<std::uint16_t>(at + PREVIOUS_VECTOR_AT)),
                     far_dword(dos::near(&resident_previous_timer)));
    write_text(stream::output, "board: removed\n");
    return 0;
}

} // namespace

int program_main(int argc, char** argv) {
    std::string_view option = argc > 1 ? argv[1] : "";
    if (option == "/U") {
        return remove_board();
    }
    if (option == "/H") {
        return hold_board(argc, argv);
    }
    if (option == "/A") {
        return answer_now(argc, argv);
    }
    take_answer(argc > 1 ? argv[1] : nullptr, state.output_answer, state.output_length);
    take_answer(argc > 2 ? argv[2] : nullptr, state.error_answer, state.error_length);
    for (int i = 0; i < 4; ++i) {
        state.signature[i] = BOARD_SIGNATURE[i];
    }
    window_bytes w;
    for (std::uint16_t i = 0; i < WINDOW_SIZE; ++i) {
        w.store(i, 0, std::memory_order_relaxed);
    }
    resident::install(BOARD_VECTOR, dos::near(&state), state.previous_vector, TIMER_SPEED_UP);
    write_text(stream::output, "board: resident\n");
    flush_output();
    // The program's memory stays, from the PSP to the BSS's end.
    resident::stay_resident(__bss_end);
}

} // namespace boardtools

// Called from the timer interrupt (resident_tick.S).
extern "C" void board_tick() {
    using namespace boardtools;
    window_bytes w;
    std::uint8_t head = w.load(CMD_HEAD, std::memory_order_acquire); // the PC's
    std::uint8_t tail = w.load(CMD_TAIL, std::memory_order_relaxed); // ours
    if (tail != head && state.hold_ticks > 0) {
        --state.hold_ticks;
        return;
    }
    while (tail != head) {
        std::uint8_t byte =
            w.load(static_cast<std::uint16_t>(CMD_RING + tail), std::memory_order_relaxed);
        if (state.captured < CAPTURE_SIZE) {
            state.capture[state.captured++] = byte;
        } else {
            state.overflowed = 1;
        }
        if (byte == '\n' && state.answered == 0) {
            state.answered = 1;
            put_reply(w, OUT_RING, OUT_HEAD, state.output_answer, state.output_length);
            put_reply(w, ERR_RING, ERR_HEAD, state.error_answer, state.error_length);
        }
        tail = static_cast<std::uint8_t>(tail + 1);
    }
    // The slots are read: the PC may fill them again.
    w.store(CMD_TAIL, tail, std::memory_order_release);
}
