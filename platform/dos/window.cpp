// The window on DOS is the board's memory at its fixed segment: nothing to reach;
// whether memory answers there shows when the put reads back its own head.

#include "platform/window_bytes.h"

#include "ground/format.h"
#include "platform/dos/program.h"

namespace boardtools {

namespace {

constexpr int SEGMENT_DIGITS = 4;

} // namespace

const char* window_segment_name() {
    static char name[SEGMENT_DIGITS + 1];
    for (int i = 0; i < SEGMENT_DIGITS; ++i) {
        name[i] = "0123456789ABCDEF"[(WINDOW_SEGMENT >> (4 * (SEGMENT_DIGITS - 1 - i))) & 0xF];
    }
    return name;
}

result<window_bytes> reach_window(const char*) {
    return window_bytes();
}

// The board's memory has no path: the reasons name its segment.
const char* window_name() {
    return nullptr;
}

// A build for another segment serves tests only: its version must not pass
// for the one the board needs.
const char* build_note() {
    if (WINDOW_SEGMENT == BOARD_SEGMENT)
        return nullptr;
    static char note[sizeof ", window at segment " + SEGMENT_DIGITS];
    text_builder(note, sizeof note).text(", window at segment ").text(window_segment_name());
    return note;
}

} // namespace boardtools
