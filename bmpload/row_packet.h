// One stored row as the board takes it: a 7-byte header naming the row and
// its columns, then the pixels as runs (ground/wire.h gives the layout).
#pragma once

#include "ground/wire.h"

#include <cstddef>
#include <cstdint>

namespace boardtools {

// Covers the largest packet of the longest row the reader takes (1039 bytes).
constexpr std::size_t PACKET_BUFFER_SIZE = 3000;

// The information header's width and height, as signed 32-bit numbers.
struct picture_size {
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// A stored row: its pixels, then fill bytes that no test may read.
struct row_view {
    const std::uint8_t* pixels;
    std::int32_t width;
};

// A 16-bit field of the packet, little-endian.
void put_u16_le(std::uint16_t value, std::uint8_t* bytes);

// Builds one row packet at a time in packet_buffer.
class row_encoder {
  public:
    // Writes the header of the row that rows_left (this row included) names,
    // and sets packet_length to the header's size.
    void begin_row_packet(std::int32_t rows_left, picture_size size);
    // Appends the runs of row behind the header.
    void encode_row(row_view row);

    std::uint8_t packet_buffer[PACKET_BUFFER_SIZE] = {};
    std::uint16_t packet_length = 0;
};

} // namespace boardtools
