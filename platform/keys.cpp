#include "platform/keys.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace {

// A key that key_waiting took from the input to see it, not yet read.
int look_ahead = NO_KEY;
bool input_ended = false;

// Waits for one byte; the end of the input or a read error ends the keys for good.
int read_byte() {
    for (;;) {
        unsigned char byte = 0;
        const ssize_t n = read(STDIN_FILENO, &byte, 1);
        if (n == 1)
            return byte;
        if (n < 0 && errno == EINTR)
            continue;
        input_ended = true;
        return NO_KEY;
    }
}

// Also true at the end of the input and on an error, which the read then finds.
bool input_ready() {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    return poll(&input, 1, 0) > 0;
}

} // namespace

int key_waiting() {
    if (look_ahead == NO_KEY && !input_ended && input_ready())
        look_ahead = read_byte();
    return look_ahead != NO_KEY ? 1 : 0;
}

int read_key() {
    if (look_ahead != NO_KEY) {
        const int key = look_ahead;
        look_ahead = NO_KEY;
        return key;
    }
    return input_ended ? NO_KEY : read_byte();
}
