// One stored row as the board takes it: a 7-byte header naming the row and
// its columns, then the pixels as runs. A control byte 0x00 to 0x7F repeats
// the one value after it k + 1 times; 0x80 to 0xFF is followed by k - 0x7F
// values as they stand.
#pragma once

#include "bmpload/bmp_input.h"

#include <cstddef>
#include <cstdint>

constexpr std::uint8_t ROW_PACKET_TAG = 0xD9;
constexpr std::size_t ROW_PACKET_HEADER_SIZE = 7;
constexpr int MAX_RUN = 128;
// Covers the largest packet of any row that row_buffer holds (1039 bytes).
constexpr std::size_t PACKET_BUFFER_SIZE = 3000;

extern std::uint8_t packet_buffer[PACKET_BUFFER_SIZE];
extern std::uint16_t packet_length;

void put_u16_le(std::uint16_t value, std::uint8_t* bytes);

// Writes the header of the row that rows_left (this row included) names, and
// sets packet_length to the header's size.
void begin_row_packet(std::int32_t rows_left);

// 1 when pixels i, i + 1 (and i + 2) lie inside the row and are equal, else
// 0. The width is compared before any pixel is looked at, so the fill bytes
// behind the row are never read. Inline: the encoder asks for every pixel.
inline int run_of_three_at(std::int16_t i) {
    const std::int32_t at = i;
    return at < bmp_width() - 2 && row_buffer[at + 1] == row_buffer[at] &&
                   row_buffer[at + 2] == row_buffer[at + 1]
               ? 1
               : 0;
}

inline int run_of_two_at(std::int16_t i) {
    const std::int32_t at = i;
    return at < bmp_width() - 1 && row_buffer[at + 1] == row_buffer[at] ? 1 : 0;
}

// Appends the runs of the row in row_buffer behind the header.
void encode_row();
