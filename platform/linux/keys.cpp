#include "platform/keys.h"

#include "platform/linux/terminal.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace boardtools {

namespace {

constexpr literal CONTROLLING_TERMINAL = "/dev/tty";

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

// What read_byte gives when no byte is there yet and it is not to wait.
constexpr int NO_BYTE_YET = -2;
constexpr int WAIT_FOREVER = -1;

int key_input = STDIN_FILENO;
literal key_source = "standard input";
// Keys from a terminal come as the terminal sends them; from a pipe or a
// file every byte is a key.
bool from_terminal = false;
// A key that key_waiting took from the input to see it, not yet read.
int look_ahead = NO_KEY;
bool input_ended = false;
int read_error = 0; // what ended the keys, when a read failed

// Also true at the end of the input and on an error, which the read then finds.
bool input_ready(int timeout_ms = 0) {
    pollfd input{key_input, POLLIN, 0};
    return poll(&input, 1, timeout_ms) > 0;
}

// One byte, waiting for it when wait. A descriptor that someone else left
// non-blocking has nothing yet rather than an end: it is waited on as a
// blocking one would be, or, without wait, gives NO_BYTE_YET. The end of the
// input or a failed read ends the keys for good.
int read_byte(bool wait) {
    for (;;) {
        unsigned char byte = 0;
        const ssize_t n = read(key_input, &byte, 1);
        if (n == 1)
            return byte;
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!wait)
                return NO_BYTE_YET;
            static_cast<void>(input_ready(WAIT_FOREVER));
            continue;
        }
        if (n < 0)
            read_error = errno;
        input_ended = true;
        return NO_KEY;
    }
}

// The next byte of a sequence, or NO_KEY when none comes in time.
int sequence_byte() {
    if (!input_ready(SEQUENCE_GAP_MS))
        return NO_KEY;
    const int byte = read_byte(false);
    return byte == NO_BYTE_YET ? NO_KEY : byte;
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

// One key as the user pressed it; NO_BYTE_YET as read_byte gives it.
int read_whole_key(bool wait) {
    const int byte = read_byte(wait);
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
        key_input = open(CONTROLLING_TERMINAL.text(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
        key_source = CONTROLLING_TERMINAL;
        if (key_input < 0) {
            input_ended = true;
            return;
        }
    }
    from_terminal = isatty(key_input) != 0;
    enter_key_mode(key_input);
}

// A key that another reader took between the poll and the read is no key.
int key_waiting() {
    if (look_ahead == NO_KEY && !input_ended && input_ready()) {
        const int key = read_whole_key(false);
        look_ahead = key == NO_BYTE_YET ? NO_KEY : key;
    }
    return look_ahead != NO_KEY ? 1 : 0;
}

int read_key() {
    if (look_ahead != NO_KEY) {
        const int key = look_ahead;
        look_ahead = NO_KEY;
        return key;
    }
    return input_ended ? NO_KEY : read_whole_key(true);
}

result<void> keys_read() {
    if (read_error == 0)
        return {};
    return failure{key_source, read_error};
}

} // namespace boardtools
