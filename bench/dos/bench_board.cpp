// BENCHBRD: the board of the DOS benchmark, a resident program on the timer
// interrupt with the timer running TIMER_SPEED_UP times faster than the
// BIOS's 18.2 Hz (every TIMER_SPEED_UP-th tick still goes to the BIOS, which
// keeps the clock). Each tick it reads all that the command ring holds,
// folds it into a hash for comparison with the Linux program's bytes, counts
// the ticks that found the ring full and times itself by the time stamp
// counter, so that its own cost can be taken out of what is measured.
//
// BENCHBRD: installs it (zeroing the window). BENCHBRD /U: removes it.
#include "bench/dos/bench_state.h"
#include "link/window.h"
#include "platform/console.h"
#include "platform/dos/dos_calls.h"
#include "platform/dos/program.h"
#include "platform/window_bytes.h"
#include "tests/dos/resident.h"

#include <cstdint>
#include <string_view>

extern "C" std::uint32_t bench_previous_timer;
extern "C" std::uint16_t bench_chain_every;
extern "C" void bench_timer_entry();
extern "C" char __bss_end[];

namespace boardtools {

namespace {

using resident::BIOS_TIMER_DIVISOR;
using resident::free_block;
using resident::get_vector;
using resident::own_segment;
using resident::set_timer_divisor;
using resident::set_vector;
using resident::TIMER_VECTOR;

// 1024 x 18.2 Hz, about 18.6 kHz: at 20000 emulated cycles a millisecond, a
// tick every 1070 cycles, within which even the fastest put cannot fill the
// 255 bytes of the ring.
constexpr std::uint16_t TIMER_SPEED_UP = 1024;
constexpr std::uint16_t TIMER_DIVISOR = 0x10000 / TIMER_SPEED_UP;
constexpr std::uint8_t FULL = 255;

bench_state state;

std::uint16_t far_word(std::uint16_t at) {
    std::uint16_t value;
    asm volatile("movw %%gs:(%1), %0" : "=r"(value) : "b"(at) : "memory");
    return value;
}

// The resident copy is this same program: its variables lie at the same
// offsets in its own segment.
int remove_board() {
    if (find_bench_board() == nullptr) {
        write_text(stream::error, "benchbrd: not resident\n");
        return 1;
    }
    std::uint16_t segment;
    std::uint16_t at;
    get_vector(BENCH_VECTOR, segment, at);
    const std::uint16_t timer = dos::near(&bench_previous_timer);
    const std::uint16_t previous =
        static_cast<std::uint16_t>(at + offsetof(bench_state, previous_vector));
    asm volatile("cli" ::: "memory");
    set_timer_divisor(BIOS_TIMER_DIVISOR);
    set_vector(TIMER_VECTOR, far_word(timer + 2), far_word(timer));
    asm volatile("sti" ::: "memory");
    set_vector(BENCH_VECTOR, far_word(previous + 2), far_word(previous));
    free_block(segment);
    write_text(stream::output, "benchbrd: removed\n");
    return 0;
}

} // namespace

int program_main(int argc, char** argv) {
    if (argc > 1 && std::string_view(argv[1]) == "/U")
        return remove_board();
    for (int i = 0; i < 4; ++i)
        state.signature[i] = BENCH_SIGNATURE[i];
    state.hash = FNV_OFFSET;
    window_bytes w;
    for (std::uint16_t i = 0; i < WINDOW_SIZE; ++i)
        w.write(i, 0);
    std::uint16_t segment;
    std::uint16_t offset;
    get_vector(BENCH_VECTOR, segment, offset);
    state.previous_vector = (std::uint32_t{segment} << 16) | offset;
    get_vector(TIMER_VECTOR, segment, offset);
    bench_previous_timer = (std::uint32_t{segment} << 16) | offset;
    bench_chain_every = TIMER_SPEED_UP;
    set_vector(BENCH_VECTOR, own_segment(), dos::near(&state));
    asm volatile("cli" ::: "memory");
    set_vector(TIMER_VECTOR, own_segment(), dos::near(reinterpret_cast<void*>(&bench_timer_entry)));
    set_timer_divisor(TIMER_DIVISOR);
    asm volatile("sti" ::: "memory");
    write_text(stream::output, "benchbrd: resident\n");
    flush_output();
    // The program's memory stays, from the PSP to the BSS's end.
    resident::stay_resident(__bss_end);
}

} // namespace boardtools

// Called from the timer interrupt (bench_tick.S), with FS at the window.
extern "C" void board_tick() {
    using namespace boardtools;
    const std::uint64_t entered = time_stamp();
    window_bytes w;
    const std::uint8_t head = w.read(CMD_HEAD);
    std::uint8_t tail = w.read(CMD_TAIL);
    const auto unread = static_cast<std::uint8_t>(head - tail);
    std::uint32_t hash = state.hash;
    while (tail != head) {
        hash = (hash ^ w.read(static_cast<std::uint16_t>(CMD_RING + tail))) * FNV_PRIME;
        tail = static_cast<std::uint8_t>(tail + 1);
    }
    // The slots are read: the PC may fill them again.
    w.write(CMD_TAIL, tail);
    state.hash = hash;
    state.bytes += unread;
    state.full_ticks += unread == FULL ? 1 : 0;
    ++state.ticks;
    state.board_cycles += time_stamp() - entered;
}
