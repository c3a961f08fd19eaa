#include "platform/keys.h"

#include "platform/terminal.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace boardtools {

namespace {

constexpr const char* CONTROLLING_TERMINAL = "/dev/tty";

constexpr int ESC = 27;
// What a whole escape sequence (an arrow, a function key) reads as: an
// ordinary key, as the first code of such a key is under DOS.
constexpr int SEQUENCE_KEY = 0;
// A terminal sends a key's sequence at once: an Esc that no byte follows
// within this long is the Esc key itself.
constexpr int SEQUENCE_GAP_MS = 50;
// A sequence is ESC, then '[' (CSI) or 'O' (SS3), then for CSI parameter and
// intermediate bytes up to the final byte; ESC and any other byte is the Alt
// form of that key.
constexpr int CSI = '[';
constexpr int SS3 = 'O';
constexpr int FINAL_FIRST = 0x40;
constexpr int FINAL_LAST = 0x7E;

int key_input = STDIN_FILENO;
// Keys from a terminal come as the terminal sends them; from a pipe or a
// file every byte is a key.
bool from_terminal = false;
// A key that key_waiting took from the input to see it, not yet read.
int look_ahead = NO_KEY;
bool input_ended = false;

// Waits for one byte; the end of the input or a read error ends the keys for good.
int read_byte() {
    for (;;) {
        unsigned char byte = 0;
        const ssize_t n = read(key_input, &byte, 1);
        if (n == 1)
            return byte;
        if (n < 0 && errno == EINTR)
            continue;
        input_ended = true;
        return NO_KEY;
    }
}

// Also true at the end of the input and on an error, which the read then finds.
bool input_ready(int timeout_ms = 0) {
    pollfd input{key_input, POLLIN, 0};
    return poll(&input, 1, timeout_ms) > 0;
}

// The next byte of a sequence, or NO_KEY when none comes in time.
int sequence_byte() {
    return input_ready(SEQUENCE_GAP_MS) ? read_byte() : NO_KEY;
}

// The rest of a sequence that began with ESC; Esc when nothing follows.
int read_sequence() {
    const int second = sequence_byte();
    if (second == NO_KEY)
        return ESC;
    if (second == SS3)
        static_cast<void>(sequence_byte());
    if (second == CSI) {
        for (int byte = sequence_byte(); byte != NO_KEY; byte = sequence_byte()) {
            if (byte >= FINAL_FIRST && byte <= FINAL_LAST)
                break;
        }
    }
    return SEQUENCE_KEY;
}

// One key as the user pressed it.
int read_whole_key() {
    const int byte = read_byte();
    return from_terminal && byte == ESC ? read_sequence() : byte;
}

// The picture's bytes must not be taken for keys.
bool is_standard_input(const input_file& picture) {
    struct stat in {
    }, file{};
    return fstat(STDIN_FILENO, &in) == 0 && fstat(picture.handle, &file) == 0 &&
           in.st_dev == file.st_dev && in.st_ino == file.st_ino;
}

} // namespace

void start_keys(const input_file& picture) {
    if (is_standard_input(picture)) {
        key_input = open(CONTROLLING_TERMINAL, O_RDONLY | O_NOCTTY | O_CLOEXEC);
        if (key_input < 0) {
            input_ended = true;
            return;
        }
    }
    from_terminal = isatty(key_input) != 0;
    enter_key_mode(key_input);
}

int key_waiting() {
    if (look_ahead == NO_KEY && !input_ended && input_ready())
        look_ahead = read_whole_key();
    return look_ahead != NO_KEY ? 1 : 0;
}

int read_key() {
    if (look_ahead != NO_KEY) {
        const int key = look_ahead;
        look_ahead = NO_KEY;
        return key;
    }
    return input_ended ? NO_KEY : read_whole_key();
}

} // namespace boardtools
