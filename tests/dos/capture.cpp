// CAPTURE FILE: waits until the test board has read the whole command ring,
// writes the bytes it captured to FILE and empties the capture for the next
// case. Ends with 1 when there is no board or it does not read, 2 when the
// capture overflowed.

#include "ground/window_layout.h"
#include "platform/console.h"
#include "platform/dos/dos_calls.h"
#include "platform/dos/program.h"
#include "platform/window_bytes.h"
#include "tests/dos/board_state.h"

namespace boardtools {

namespace {

// Ten seconds of BIOS ticks: a board that reads nothing that long has stopped.
constexpr std::uint32_t READ_GUARD_TICKS = 182;
constexpr std::uint16_t CHUNK = 256;

bool ring_read_by_board() {
    window_bytes w;
    std::uint32_t start = dos::bios_ticks();
    while (w.load(CMD_HEAD, std::memory_order_relaxed) !=
           w.load(CMD_TAIL, std::memory_order_acquire)) {
        if (dos::bios_ticks() - start > READ_GUARD_TICKS) {
            return false;
        }
    }
    return true;
}

std::uint16_t far_word(std::uint16_t at) {
    return static_cast<std::uint16_t>(far_read(at) | far_read(static_cast<std::uint16_t>(at + 1))
                                                         << 8);
}

// Copies the capture out through a near buffer and writes it.
void save_capture(std::uint16_t file, std::uint16_t at, std::uint16_t count) {
    static char chunk[CHUNK];
    for (std::uint16_t done = 0; done < count;) {
        std::uint16_t n = count - done < CHUNK ? count - done : CHUNK;
        for (std::uint16_t i = 0; i < n; ++i) {
            chunk[i] = static_cast<char>(far_read(static_cast<std::uint16_t>(at + done + i)));
        }
        dos::write(file, chunk, n);
        done = static_cast<std::uint16_t>(done + n);
    }
}

} // namespace

int program_main(int argc, char** argv) {
    std::uint16_t segment;
    std::uint16_t at;
    if (argc < 2 || !find_board(segment, at)) {
        write_text(stream::error, "capture: no board\n");
        return 1;
    }
    if (!ring_read_by_board()) {
        write_text(stream::error, "capture: the board does not read\n");
        return 1;
    }
    dos::result file = dos::create(argv[1]);
    if (file.failed) {
        write_text(stream::error, "capture: cannot create the file\n");
        return 1;
    }
    set_far_segment(segment);
    save_capture(file.ax, static_cast<std::uint16_t>(at + CAPTURE_AT),
                 far_word(static_cast<std::uint16_t>(at + CAPTURED_AT)));
    dos::close(file.ax);
    // The timer tick adds to the count: empty it with the tick held off.
    asm volatile("cli" ::: "memory");
    far_write(static_cast<std::uint16_t>(at + CAPTURED_AT), 0);
    far_write(static_cast<std::uint16_t>(at + CAPTURED_AT + 1), 0);
    asm volatile("sti" ::: "memory");
    return far_read(static_cast<std::uint16_t>(at + OVERFLOWED_AT)) != 0 ? 2 : 0;
}

} // namespace boardtools
