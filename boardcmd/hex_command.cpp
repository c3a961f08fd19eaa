#include "boardcmd/hex_command.h"

#include "link/exchange.h"
#include "link/ring.h"

#include <cstdint>
#include <cstdio>

namespace {

constexpr int DIGIT_BUFFER_SIZE = 128;

bool is_hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Copies the line's hexadecimal digits, in order, dropping everything else.
int collect_hex_digits(const char* line, char* digits) {
    int count = 0;
    for (; *line != '\0' && count < DIGIT_BUFFER_SIZE - 1; ++line) {
        if (is_hex_digit(*line))
            digits[count++] = *line;
    }
    digits[count] = '\0';
    return count;
}

// Bytes are grouped by their place among the digits: typed spaces separate nothing.
void send_digit_pairs(const char* digits, int count) {
    for (int next = 0; next < count;) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%-2.2s", digits + next);
        next += count - next >= 2 ? 2 : 1;
        unsigned value = 0;
        std::sscanf(pair, "%x", &value);
        std::printf("%02x ", value);
        link_put_byte(static_cast<std::uint8_t>(value));
    }
    std::putchar('\n');
}

} // namespace

void send_hex_command(const char* line) {
    send_command("CX\n");
    char digits[DIGIT_BUFFER_SIZE];
    const int count = collect_hex_digits(line, digits);
    send_digit_pairs(digits, count);
    drain_replies(echo_form::hex_spaced);
    send_command("CA\n");
}
