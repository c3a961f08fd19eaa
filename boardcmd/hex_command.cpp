#include "boardcmd/hex_command.h"

#include "ground/wire.h"
#include "link/exchange.h"
#include "platform/console.h"
#include "platform/stop_deferral.h"

#include <cstdint>

namespace boardtools {

namespace {

constexpr int DIGIT_BUFFER_SIZE = 128;

// The value of a hexadecimal digit, or -1 for any other character.
int digit_value(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Copies the line's hexadecimal digits, in order, dropping everything else.
int collect_hex_digits(const char* line, char* digits) {
    int count = 0;
    for (; *line != '\0' && count < DIGIT_BUFFER_SIZE - 1; ++line) {
        if (digit_value(*line) >= 0)
            digits[count++] = *line;
    }
    digits[count] = '\0';
    return count;
}

// Bytes are grouped by their place among the digits: typed spaces separate
// nothing, and a last digit left alone is a byte of its own.
void send_digit_pairs(pc_link& link, const char* digits, int count) {
    for (int next = 0; next < count;) {
        int value = digit_value(digits[next++]);
        if (next < count)
            value = value * 16 + digit_value(digits[next++]);
        write_echo_byte(value, echo_form::hex_spaced);
        link_put_byte(link, static_cast<std::uint8_t>(value));
    }
    write_char(stream::output, '\n');
}

} // namespace

void send_hex_command(pc_link& link, const char* line) {
    send_command(link, ENTER_BINARY);
    char digits[DIGIT_BUFFER_SIZE];
    const int count = collect_hex_digits(line, digits);
    // The bytes are one block: a stop signal waits until the board has them all.
    defer_stops();
    send_digit_pairs(link, digits, count);
    allow_stops();
    drain_replies(link, echo_form::hex_spaced);
    send_command(link, LEAVE_BINARY);
}

} // namespace boardtools
