// The words DOS users know for what went wrong: DOS's for its error codes,
// ours for what DOS tells without one.

#include "platform/reason.h"

#include "ground/format.h"
#include "platform/dos/program.h"

namespace boardtools {

namespace {

constexpr char NO_MEMORY[] = "no board memory answers at segment ";
constexpr int SEGMENT_DIGITS = 4;

// The errors that opening, reading and writing a handle give.
const char* dos_error_text(int code) {
    switch (code) {
    case 0x02:
        return "File not found";
    case 0x03:
        return "Path not found";
    case 0x04:
        return "Too many open files";
    case 0x05:
        return "Access denied";
    case 0x06:
        return "Invalid handle";
    case 0x0C:
        return "Invalid access code";
    default:
        return "Unknown error";
    }
}

// The board's memory has no name but its segment.
const char* no_memory_text() {
    static char text[sizeof NO_MEMORY + SEGMENT_DIGITS];
    text_builder(text, sizeof text).text(NO_MEMORY).text(window_segment_name());
    return text;
}

} // namespace

const char* reason_text(const failure& failed) {
    switch (failed.why()) {
    case cause::system:
        return dos_error_text(failed.code());
    case cause::device:
        // DOS opens a device for any name that is one (CON, AUX, CON.BMP).
        return "Is a device, not a file";
    case cause::disk_full:
        // DOS tells of a full disk by writing fewer bytes than asked.
        return "Insufficient disk space";
    case cause::no_board_memory:
        return no_memory_text();
    default:
        return "Unknown error";
    }
}

} // namespace boardtools
