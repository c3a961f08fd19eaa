#include "bmpload/row_packet.h"

#include "ground/little_endian.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace boardtools {

namespace {

// A repeat run's control byte counts its pixels beyond the first, a literal
// run's its values on top of 0x7F.
constexpr std::int32_t REPEAT_RUN_FULL = MAX_RUN - 1;
constexpr std::uint8_t LITERAL_RUN_BASE = FIRST_LITERAL_CONTROL - 1;

// How many of the pixels from..to - 1 equal value before the first that does
// not, eight at a time: flat rows are mostly long repeat runs.
std::int32_t count_equal(const std::uint8_t* pixels, std::uint8_t value, std::int32_t from,
                         std::int32_t to) {
    static_assert(std::endian::native == std::endian::little, "the lowest byte must come first");
    constexpr std::uint64_t EVERY_BYTE = 0x0101010101010101u;
    const std::uint64_t pattern = EVERY_BYTE * value;
    std::int32_t at = from;
    for (; at + 8 <= to; at += 8) {
        std::uint64_t word;
        std::memcpy(&word, pixels + at, sizeof word);
        if (const std::uint64_t differs = word ^ pattern; differs != 0)
            return at - from + std::countr_zero(differs) / 8;
    }
    while (at < to && pixels[at] == value)
        ++at;
    return at - from;
}

} // namespace

void row_encoder::begin_row_packet(std::int32_t rows_left, picture_size size) {
    const auto height = static_cast<std::uint16_t>(size.height);
    const auto width = static_cast<std::uint16_t>(size.width);
    packet_buffer[0] = ROW_PACKET_TAG;
    write_le<std::uint16_t>(
        static_cast<std::uint16_t>(height - static_cast<std::uint16_t>(rows_left)),
        packet_buffer + Y_FIELD);
    write_le<std::uint16_t>(0, packet_buffer + FIRST_X_FIELD);
    write_le<std::uint16_t>(static_cast<std::uint16_t>(width - 1), packet_buffer + LAST_X_FIELD);
    packet_length = ROW_PACKET_HEADER_SIZE;
}

// Takes pixels from i until three equal ones begin, the run is full or the
// row ends; returns the index after the run. The values are written through
// a pointer of their own and the control byte once the run is complete, so
// that the loop keeps nothing of the encoder in memory.
std::int32_t row_encoder::emit_literal_run(row_view row, std::int32_t i) {
    std::uint8_t* const control = packet_buffer + packet_length;
    std::uint8_t* values = control + 1;
    const std::int32_t first = i;
    while (i - first != MAX_RUN && run_of_three_at(row, static_cast<std::int16_t>(i)) == 0 &&
           i < row.width) {
        *values++ = row.pixels[i];
        ++i;
    }
    *control = static_cast<std::uint8_t>(LITERAL_RUN_BASE + (i - first));
    packet_length = static_cast<std::uint16_t>(values - packet_buffer);
    return i;
}

// Takes the equal pixels that start at i, up to a full run; returns the index
// after the run. The same pixels as asking run_of_two_at pixel by pixel: the
// run goes on while the next pixel inside the row equals the first.
std::int32_t row_encoder::emit_repeat_run(row_view row, std::int32_t i) {
    const std::int32_t last = std::min(i + REPEAT_RUN_FULL, row.width - 1);
    const std::int32_t more = count_equal(row.pixels, row.pixels[i], i + 1, last + 1);
    append(static_cast<std::uint8_t>(more));
    append(row.pixels[i]);
    return i + more + 1;
}

void row_encoder::encode_row(row_view row) {
    std::int32_t i = 0;
    while (i < row.width) {
        if (run_of_three_at(row, static_cast<std::int16_t>(i)) == 0)
            i = emit_literal_run(row, i);
        else
            i = emit_repeat_run(row, i);
    }
}

} // namespace boardtools
