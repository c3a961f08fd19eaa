#include "link/exchange.h"

#include "link/ring.h"

#include <cstdio>

namespace {

void write_reply_byte(int byte, echo_form form) {
    switch (form) {
    case echo_form::text:
        std::putchar(byte);
        break;
    case echo_form::hex:
        std::printf("%02x", byte);
        break;
    case echo_form::hex_spaced:
        std::printf("%02x ", byte);
        break;
    }
}

} // namespace

void drain_replies(echo_form form) {
    drain_reply(link_get_out, "Out: ", form);
    drain_reply(link_get_err, "Err: ", form);
}

void drain_reply(int (*get)(), const char* prefix, echo_form form) {
    bool shown = false;
    for (int byte = get(); byte != LINK_EMPTY; byte = get()) {
        if (!shown)
            std::fputs(prefix, stdout);
        shown = true;
        write_reply_byte(byte, form);
    }
    if (shown)
        std::putchar('\n');
}

void send_command(const char* text) {
    link_put_string(text);
    drain_replies(echo_form::text);
}

void send_block(std::uint16_t count, const std::uint8_t* bytes) {
    link_put_bytes(count, bytes);
    drain_replies(echo_form::hex);
}

void set_binary_mode(int on) {
    send_command(on != 0 ? "CX\n" : "CA\n");
}
