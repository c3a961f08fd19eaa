// A small board for the DOS tests: a resident program on the timer tick.
// Each tick it reads all the command ring holds into its capture buffer.
// When it reads the first "\n", it puts its answers into the output and the
// error ring, so that the PC's echo can be seen. Installing it is the
// board's power-on: the window starts zeroed.
//
// BOARD [OUTPUT [ERROR]]: the answers, "~" standing for "\n", "_" for " ".

#include "platform/dos/dos_calls.h"
#include "platform/dos/interface/console.h"
#include "platform/dos/interface/program.h"
#include "platform/dos/window_bytes.h"
#include "tests/dos/board_state.h"

#include <cstdint>

extern "C" std::uint32_t board_previous_tick;
extern "C" void board_tick_entry();
extern "C" char __bss_end[];

namespace boardtools {

namespace {

constexpr std::uint8_t TIMER_VECTOR = 0x1C;
constexpr std::uint16_t CMD_RING = 0x000;
constexpr std::uint16_t OUT_RING = 0x100;
constexpr std::uint16_t ERR_RING = 0x200;
constexpr std::uint16_t CMD_HEAD = 0x300;
constexpr std::uint16_t CMD_TAIL = 0x301;
constexpr std::uint16_t OUT_HEAD = 0x302;
constexpr std::uint16_t ERR_HEAD = 0x304;
constexpr std::uint16_t WINDOW_BYTES = 0x306;

board_state state;

// The board's side of a reply ring: slot first, then the head.
void put_reply(const window_bytes& w, std::uint16_t ring, std::uint16_t head_at, const char* bytes,
               std::uint8_t count) {
    std::uint8_t head = w.read(head_at);
    for (std::uint8_t i = 0; i < count; ++i) {
        w.write(ring + head, static_cast<std::uint8_t>(bytes[i]));
        head = static_cast<std::uint8_t>(head + 1);
        w.write(head_at, head);
    }
}

void take_answer(const char* from, char* into, std::uint8_t& length) {
    length = 0;
    for (; from != nullptr && *from != '\0' && length < ANSWER_SIZE; ++from) {
        into[length++] = *from == '~' ? '\n' : *from == '_' ? ' ' : *from;
    }
}

void set_vector(std::uint8_t number, std::uint16_t segment, std::uint16_t offset) {
    std::uint16_t ax = 0x2500 | number;
    asm volatile("pushw %%ds\n\t"
                 "movw %w2, %%ds\n\t"
                 "int $0x21\n\t"
                 "popw %%ds"
                 : "+a"(ax)
                 : "d"(offset), "r"(segment)
                 : "memory");
}

std::uint16_t own_segment() {
    std::uint16_t segment;
    asm("movw %%cs, %0" : "=r"(segment));
    return segment;
}

} // namespace

int program_main(int argc, char** argv) {
    take_answer(argc > 1 ? argv[1] : nullptr, state.output_answer, state.output_length);
    take_answer(argc > 2 ? argv[2] : nullptr, state.error_answer, state.error_length);
    for (int i = 0; i < 4; ++i) {
        state.signature[i] = BOARD_SIGNATURE[i];
    }
    window_bytes w;
    for (std::uint16_t i = 0; i < WINDOW_BYTES; ++i) {
        w.write(i, 0);
    }
    std::uint16_t segment;
    std::uint16_t offset;
    get_vector(TIMER_VECTOR, segment, offset);
    board_previous_tick = (std::uint32_t{segment} << 16) | offset;
    set_vector(BOARD_VECTOR, own_segment(), dos::near(&state));
    set_vector(TIMER_VECTOR, own_segment(),
               static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(&board_tick_entry)));
    write_text(stream::output, "board: resident\n");
    flush_output();
    // Function 31h keeps the program's memory, from the PSP to the BSS's end.
    std::uint16_t paragraphs = static_cast<std::uint16_t>((dos::near(__bss_end) + 15) / 16);
    asm volatile("int $0x21" : : "a"(std::uint16_t{0x3100}), "d"(paragraphs) : "memory");
    __builtin_unreachable();
}

} // namespace boardtools

// Called from the timer tick (board_tick.S).
extern "C" void board_tick() {
    using namespace boardtools;
    window_bytes w;
    std::uint8_t head = w.read(CMD_HEAD);
    std::uint8_t tail = w.read(CMD_TAIL);
    while (tail != head) {
        std::uint8_t byte = w.read(static_cast<std::uint16_t>(CMD_RING + tail));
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
    w.write(CMD_TAIL, tail);
}
