#include "link/exchange.h"

#include "ground/format.h"
#include "ground/wire.h"
#include "link/tell.h"
#include "platform/console.h"
#include "platform/stop_deferral.h"

namespace boardtools {

void write_echo_byte(int byte, echo_form form) {
    const auto value = static_cast<std::uint8_t>(byte);
    if (form == echo_form::text) {
        write_char(stream::output, static_cast<char>(value));
        return;
    }
    char digits[4];
    text_builder echo(digits, sizeof digits);
    echo.hex(value);
    if (form == echo_form::hex_spaced)
        echo.text(" ");
    write_text(stream::output, echo.view());
}

void drain_replies(pc_link& link, echo_form form) {
    // Told in four reads, for the board rarely answers while it is sent rows.
    if (link.out.empty() && link.err.empty())
        return;
    drain_reply(link.out, "Out: ", form);
    drain_reply(link.err, "Err: ", form);
}

void drain_reply(const reply_reader& ring, const char* prefix, echo_form form) {
    bool shown = false;
    for (int byte = ring.get(); byte != LINK_EMPTY; byte = ring.get()) {
        if (!shown)
            write_text(stream::output, prefix);
        shown = true;
        write_echo_byte(byte, form);
    }
    if (shown)
        write_char(stream::output, '\n');
}

bool finish_echo(const char* program) {
    const result<void> finished = finish_output();
    if (!finished)
        tell_failure(program, "cannot write", "standard output", finished.error());
    return static_cast<bool>(finished);
}

// A stop signal waits until the board has the whole command or block: one
// cut in half would glue its rest to whatever the board reads next.
void send_command(pc_link& link, std::string_view text) {
    defer_stops();
    link_put_string(link, text);
    allow_stops();
    drain_replies(link, echo_form::text);
}

void send_block(pc_link& link, std::uint16_t count, const std::uint8_t* bytes) {
    defer_stops();
    link_put_bytes(link, count, bytes);
    allow_stops();
    drain_replies(link, echo_form::hex);
}

void set_binary_mode(pc_link& link, int on) {
    send_command(link, on != 0 ? ENTER_BINARY : LEAVE_BINARY);
}

} // namespace boardtools
