// The run of bmpload once its picture is open: the palette as text commands,
// the rows as packets in binary mode with Esc ending them early, one key
// awaited, and the board put back into text mode with the display on.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr std::size_t COMMAND_TEXT_SIZE = 256;

extern char command_text[COMMAND_TEXT_SIZE];
extern std::int32_t rows_left;

// Formats the LUT command for palette entry k into command_text.
void format_lut_command(int k);

// Sends the open picture to the board, from the palette to the closing commands.
void load_picture(int file);
