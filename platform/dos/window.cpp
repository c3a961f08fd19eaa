// The window on DOS is the board's memory at its fixed segment: nothing to reach;
// whether memory answers there shows when the put reads back its own head.

#include "platform/window_bytes.h"

#include "platform/console.h"
#include "platform/dos/program.h"

namespace boardtools {

namespace {

constexpr const char* NO_MEMORY = ": no board memory answers at segment ";
constexpr int SEGMENT_DIGITS = 4;

// The window's segment as DOS users write it: four upper-case hex digits.
const char* window_segment_name() {
    static char name[SEGMENT_DIGITS + 1];
    for (int i = 0; i < SEGMENT_DIGITS; ++i) {
        name[i] = "0123456789ABCDEF"[(WINDOW_SEGMENT >> (4 * (SEGMENT_DIGITS - 1 - i))) & 0xF];
    }
    return name;
}

} // namespace

result<window_bytes> reach_window(const char*) {
    return window_bytes();
}

void write_version(const char* program, const char* release, const char* notice) {
    write_text(stream::output, program);
    write_text(stream::output, " ");
    write_text(stream::output, release);
    // A build for another segment serves tests only: it must not pass for
    // the one the board needs.
    if (WINDOW_SEGMENT != BOARD_SEGMENT) {
        write_text(stream::output, ", window at segment ");
        write_text(stream::output, window_segment_name());
    }
    write_text(stream::output, "\n");
    write_text(stream::output, notice);
}

// ROM, or no memory at all, where the board should be: every write is lost.
void end_window_forgets(const char* program) {
    write_text(stream::error, program);
    write_text(stream::error, NO_MEMORY);
    write_text(stream::error, window_segment_name());
    write_text(stream::error, "\n");
    exit_program(1);
}

} // namespace boardtools
