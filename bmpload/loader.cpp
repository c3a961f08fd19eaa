#include "bmpload/loader.h"

#include "bmpload/bmp_input.h"
#include "bmpload/row_packet.h"
#include "link/exchange.h"
#include "platform/keys.h"
#include "platform/stop_deferral.h"

#include <cstdio>

char command_text[COMMAND_TEXT_SIZE];
std::int32_t rows_left;

namespace {

constexpr int PALETTE_ENTRIES = 256;
constexpr int ENTRY_SIZE = 4;
constexpr int BLUE = 0;
constexpr int GREEN = 1;
constexpr int RED = 2;
// The board keeps four bits of each colour component.
constexpr int COMPONENT_SHIFT = 4;

constexpr int CTRL_C = 3;
constexpr int ESC = 27;

void send_palette() {
    for (int k = 0; k < PALETTE_ENTRIES; ++k) {
        format_lut_command(k);
        send_command(command_text);
    }
}

// Any other key is swallowed.
bool abort_key_pressed() {
    if (key_waiting() == 0)
        return false;
    const int key = read_key();
    return key == CTRL_C || key == ESC;
}

// The stored rows in file order, bottom row of the picture first.
void send_rows(int file) {
    for (rows_left = bmp_height(); rows_left > 0; --rows_left) {
        begin_row_packet(rows_left);
        read_bmp_row(file);
        encode_row();
        // A stop signal waits until the board has the whole packet.
        defer_stops();
        send_block(packet_length, packet_buffer);
        allow_stops();
        packet_length = 0;
        if (abort_key_pressed())
            return;
    }
}

} // namespace

void format_lut_command(int k) {
    const std::uint8_t* entry = palette + k * ENTRY_SIZE;
    std::snprintf(command_text, sizeof command_text, "LUT %d %d,%d,%d\n", k,
                  entry[RED] >> COMPONENT_SHIFT, entry[GREEN] >> COMPONENT_SHIFT,
                  entry[BLUE] >> COMPONENT_SHIFT);
}

void load_picture(int file) {
    send_palette();
    send_command("DI 0\n");
    set_binary_mode(1);
    send_rows(file);
    // The board stays in binary mode until a key, whichever, is pressed.
    read_key();
    set_binary_mode(0);
    send_command("DI 1\n");
}
