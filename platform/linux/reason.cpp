/*
 * Turns a failure into words for a message: the system's own text for an errno value, a phrase for
 * each other cause listed. The caller gets a pointer that it must not free, and should use or copy
 * the text before asking for another, as some texts lie in a buffer that is written again.
 */
#include "platform/reason.h"

#include "platform/linux/memory_image.h"

#include <cstdio>
#include <cstring>

namespace boardtools {

namespace {

// The window's address comes from the board's segment, defined once.
const char* image_too_short_text() {
    // Static, so that the text outlives the return. The phrase takes 32 characters and the address
    // at most 10, which with the closing null makes 43 of the 64.
    static char text[64];
    std::snprintf(text, sizeof text, "too short to hold the window at %s", window_address_text());
    return text;
}

} // namespace

const char* reason_text(const failure& failed) {
    switch (failed.why()) {
    case cause::system:
        return std::strerror(failed.code());
    case cause::not_regular_file:
        return "not a regular file";
    case cause::another_hard_link:
        return "has another hard link";
    case cause::another_owner:
        return "owned by another user";
    case cause::writable_by_others:
        return "writable by group or others";
    case cause::symbolic_link:
        return "a symbolic link";
    case cause::window_too_short:
        return "shorter than 774 bytes";
    case cause::image_too_short:
        return image_too_short_text();
    case cause::no_window:
        return "no such window (boardsim serves one)";
    case cause::pc_side_taken:
        return "in use by another bmpload or boardcmd";
    case cause::board_side_taken:
        return "served by another boardsim";
    case cause::window_cut:
        return "changed size while in use";
    case cause::window_unserved:
        return "not served by any boardsim";
    case cause::board_replaced:
        return "its boardsim was replaced while in use";
    case cause::no_board_memory:
        return "no board memory answers there";
    // A cause added without a case of its own ends up here.
    default:
        return "unknown cause";
    }
}

} // namespace boardtools
