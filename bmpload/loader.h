// The run of bmpload: the picture opened and checked, the palette as text
// commands, the rows as packets in binary mode with Esc ending them early,
// one key awaited, and the board put back into text mode with the display on.
#pragma once

#include "bmpload/bmp_input.h"
#include "bmpload/row_packet.h"
#include "link/ring.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace boardtools {

constexpr std::size_t COMMAND_TEXT_SIZE = 256;
constexpr const char* BMPLOAD_USAGE = "usage: bmpload FILE.BMP\n";

// Everything bmpload keeps for its run, alive from start to exit: the program
// owns one in static storage and hands it on by reference.
struct bmpload_state {
    // The picture as the command line names it, and the file it names.
    const char* path = "";
    bmp_reader picture;
    row_encoder encoder;
    // Each LUT command is formatted here before it is sent.
    char command_text[COMMAND_TEXT_SIZE] = {};
    // Rows still to send, this one included.
    std::int32_t rows_left = 0;
};

// Formats the LUT command for entry k of palette (as stored) into
// command_text, NUL-terminated; returns the command without the NUL.
std::string_view format_lut_command(char (&command_text)[COMMAND_TEXT_SIZE],
                                    const std::uint8_t* palette, int k);

// Sends the open picture to the board, from the palette to the closing
// commands. The result is the exit status: 1 when the file ended before its
// rows, which is told.
int load_picture(bmpload_state& state, pc_link& link);

// The whole program once its streams are set up: argv[1] names the picture.
// The result is the exit status.
int run_bmpload(int argc, char** argv, bmpload_state& state);

} // namespace boardtools
