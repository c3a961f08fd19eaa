#include "bmpload/loader.h"

#include "ground/format.h"
#include "ground/wire.h"
#include "link/exchange.h"
#include "link/tell.h"
#include "platform/console.h"
#include "platform/keys.h"

namespace boardtools {

namespace {

constexpr int ENTRY_SIZE = 4;
constexpr int BLUE = 0;
constexpr int GREEN = 1;
constexpr int RED = 2;
// The board keeps the upper bits of each colour component.
constexpr int COMPONENT_SHIFT = 8 - LUT_COMPONENT_BITS;

constexpr int CTRL_C = 3;
constexpr int ESC = 27;

// The digits of value, no leading zeros, at out; returns the end.
char* put_decimal(char* out, std::uint8_t value) {
    constexpr std::uint8_t TEN = 10;
    constexpr std::uint8_t HUNDRED = 100;
    if (value >= HUNDRED)
        *out++ = static_cast<char>('0' + value / HUNDRED);
    if (value >= TEN)
        *out++ = static_cast<char>('0' + value / TEN % TEN);
    *out++ = static_cast<char>('0' + value % TEN);
    return out;
}

void send_palette(bmpload_state& state, pc_link& link) {
    for (int k = 0; k < LUT_ENTRIES; ++k) {
        send_command(link, format_lut_command(state.command_text, state.picture.palette(), k));
    }
}

void tell_picture(const char* path, const char* after) {
    write_text(stream::error, path);
    write_text(stream::error, after);
}

// Why the picture at path is refused: in bmpload's words for the picture's
// causes, as "PATH: REASON" for the open's.
void tell_refusal(const char* path, const failure& refused) {
    switch (refused.why()) {
    case cause::not_bmp:
        tell_picture(path, ": Not a BMP file\n");
        return;
    case cause::unsupported_bmp:
        write_text(stream::error, "Unsupported BMP file ");
        tell_picture(path, "\n");
        return;
    case cause::truncated_bmp:
        tell_picture(path, ": Truncated BMP file\n");
        return;
    default:
        tell_failure(nullptr, path, nullptr, refused);
    }
}

// Any other key is swallowed.
bool abort_key_pressed() {
    if (key_waiting() == 0)
        return false;
    const int key = read_key();
    return key == CTRL_C || key == ESC;
}

// The stored rows in file order, bottom row of the picture first. False when
// the file ended before its rows: the row it cut short is not sent.
bool send_rows(bmpload_state& state, pc_link& link) {
    bmp_reader& picture = state.picture;
    row_encoder& encoder = state.encoder;
    const picture_size size{picture.width(), picture.height()};
    for (state.rows_left = size.height; state.rows_left > 0; --state.rows_left) {
        encoder.begin_row_packet(state.rows_left, size);
        if (!picture.read_bmp_row()) {
            tell_refusal(state.path, failure{"picture", cause::truncated_bmp});
            return false;
        }
        encoder.encode_row(row_view{picture.row(), size.width});
        send_block(link, encoder.packet_length, encoder.packet_buffer);
        encoder.packet_length = 0;
        if (abort_key_pressed())
            return true;
    }
    return true;
}

// Keys that could not be read end the wait as the end of the input does;
// the board is still put back, and then the failure is told.
bool keys_were_read() {
    const result<void> read = keys_read();
    if (!read)
        tell_failure("bmpload", "cannot read", read.error().what(), read.error());
    return static_cast<bool>(read);
}

} // namespace

// Written digit by digit, not through text_builder: the palette is 256
// lines, and on DOS their text was most of the palette's cost.
std::string_view format_lut_command(char (&command_text)[COMMAND_TEXT_SIZE],
                                    const std::uint8_t* palette, int k) {
    const std::uint8_t* entry = palette + k * ENTRY_SIZE;
    char* out = command_text;
    for (const char c : LUT_WORD)
        *out++ = c;
    *out++ = ' ';
    out = put_decimal(out, static_cast<std::uint8_t>(k));
    *out++ = ' ';
    out = put_decimal(out, static_cast<std::uint8_t>(entry[RED] >> COMPONENT_SHIFT));
    *out++ = ',';
    out = put_decimal(out, static_cast<std::uint8_t>(entry[GREEN] >> COMPONENT_SHIFT));
    *out++ = ',';
    out = put_decimal(out, static_cast<std::uint8_t>(entry[BLUE] >> COMPONENT_SHIFT));
    *out++ = '\n';
    *out = '\0';
    return {command_text, static_cast<std::size_t>(out - command_text)};
}

int load_picture(bmpload_state& state, pc_link& link) {
    send_palette(state, link);
    send_command(link, "DI 0\n");
    set_binary_mode(link, 1);
    const bool whole = send_rows(state, link);
    // The board stays in binary mode until a key, whichever, is pressed.
    read_key();
    set_binary_mode(link, 0);
    send_command(link, "DI 1\n");
    const bool keys_read = keys_were_read();
    return whole && keys_read ? 0 : 1;
}

int run_bmpload(int argc, char** argv, bmpload_state& state) {
    if (argc < 2) {
        write_text(stream::error, BMPLOAD_USAGE);
        return 1;
    }
    state.path = argv[1];
    if (const result<void> opened = state.picture.open_bmp(state.path); !opened) {
        tell_refusal(state.path, opened.error());
        return 1;
    }
    // Only a picture that will be sent needs a board.
    const result<window_bytes> reached = reach_window("bmpload");
    if (!reached) {
        tell_window_failure("bmpload", reached.error());
        return 1;
    }
    pc_link link(reached.value(), put_policy::waiting, "bmpload");
    start_keys(state.picture.file());
    const int status = load_picture(state, link);
    return finish_echo("bmpload") ? status : 1;
}

} // namespace boardtools
