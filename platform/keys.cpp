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

int key_input = STDIN_FILENO;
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
bool input_ready() {
    pollfd input{key_input, POLLIN, 0};
    return poll(&input, 1, 0) > 0;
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
    enter_key_mode(key_input);
}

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

} // namespace boardtools
