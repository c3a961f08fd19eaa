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
#include "ground/window_layout.h"
#include "platform/console.h"
#include "platform/dos/dos_calls.h"
#include "platform/dos/program.h"
#include "platform/window_bytes.h"
#include "tests/support/dos/resident.h"

#include <cstdint>
#include <string_view>

extern "C" char __bss_end[];

namespace boardtools {

namespace {

// 1024 x 18.2 Hz, about 18.6 kHz: at 20000 emulated cycles a millisecond, a
// tick every 1070 cycles, within which even the fastest put cannot fill the
// 255 bytes of the ring.
constexpr std::uint16_t TIMER_SPEED_UP = 1024;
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
    resident::get_vector(BENCH_VECTOR, segment, at);
    const std::uint16_t timer = dos::near(&resident_previous_timer);
    const std::uint16_t previous =
        static_cast<std::uint16_t>(at + offsetof(bench_state, previous_vector));
    resident::remove(segment, BENCH_VECTOR,
                     resident::far_address(far_word(previous + 2), far_word(previous)),
                     resident::far_address(far_word(timer + 2), far_word(timer)));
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
        w.store(i, 0, std::memory_order_relaxed);
    resident::install(BENCH_VECTOR, dos::near(&state), state.previous_vector, TIMER_SPEED_UP);
    write_text(stream::output, "benchbrd: resident\n");
    flush_output();
    // The program's memory stays, from the PSP to the BSS's end.
    resident::stay_resident(__bss_end);
}

} // namespace boardtools

// Called from the timer interrupt (tests/support/dos/resident_tick.S), with FS at the window.
extern "C" void board_tick() {
    using namespace boardtools;
    const std::uint64_t entered = time_stamp();
    window_bytes w;
    const std::uint8_t head = w.load(CMD_HEAD, std::memory_order_acquire); // the PC's
    std::uint8_t tail = w.load(CMD_TAIL, std::memory_order_relaxed);       // ours
    const auto unread = static_cast<std::uint8_t>(head - tail);
    std::uint32_t hash = state.hash;
    while (tail != head) {
        const std::uint16_t slot = static_cast<std::uint16_t>(CMD_RING + tail);
        hash = (hash ^ w.load(slot, std::memory_order_relaxed)) * FNV_PRIME;
        tail = static_cast<std::uint8_t>(tail + 1);
    }
    // The slots are read: the PC may fill them again.
    w.store(CMD_TAIL, tail, std::memory_order_release);
    state.hash = hash;
    state.bytes += unread;
    state.full_ticks += unread == FULL ? 1 : 0;
    ++state.ticks;
    state.board_cycles += time_stamp() - entered;
}
