// Console keys through DOS functions 0Bh and 08h, which leave Ctrl-C to DOS.

#include "platform/keys.h"
#include "platform/dos/dos_calls.h"

namespace boardtools {

namespace {

constexpr int ENTER = 13;
constexpr int NEWLINE = 10;
// The console gives a key without a character (F1, an arrow) as this code,
// then its scan code.
constexpr int TWO_CODE_LEAD = 0;

// Function 0Bh reports the keyboard; from a redirected file it reports a
// byte even at the file's end, so there the handle's own input status counts.
bool input_ready() {
    return dos::is_device(dos::STDIN) ? dos::input_waiting() : dos::handle_has_input(dos::STDIN);
}

} // namespace

// DOS has no terminal modes: functions 0Bh and 08h read keys as they are. A
// picture is always a named file, never standard input.
void start_keys(const input_file&) {}

int key_waiting() {
    return input_ready() ? 1 : 0;
}

int read_key() {
    // From a file, nothing waiting means the end: no key will come.
    if (!dos::is_device(dos::STDIN) && !input_ready()) {
        return NO_KEY;
    }
    int key = dos::read_char();
    // The key is read whole: its scan code is neither a key of its own nor
    // left for DOS after the program. From a file every byte is a key.
    if (key == TWO_CODE_LEAD && dos::is_device(dos::STDIN)) {
        dos::read_char();
    }
    return key == ENTER ? NEWLINE : key;
}

// Functions 0Bh and 08h cannot fail.
result<void> keys_read() {
    return {};
}

} // namespace boardtools
