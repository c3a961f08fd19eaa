#include "bmpload/row_packet.h"

#include "bmpload/bmp_input.h"

#include <algorithm>
#include <bit>
#include <cstring>

std::uint8_t packet_buffer[PACKET_BUFFER_SIZE];
std::uint16_t packet_length;

namespace {

constexpr std::size_t Y_FIELD = 1;
constexpr std::size_t FIRST_X_FIELD = 3;
constexpr std::size_t LAST_X_FIELD = 5;

// A repeat run's control byte counts its pixels beyond the first, a literal
// run's its values on top of 0x7F.
constexpr std::int32_t REPEAT_RUN_FULL = MAX_RUN - 1;
constexpr std::uint8_t LITERAL_RUN_BASE = 0x7F;

inline void append(std::uint8_t byte) {
    packet_buffer[packet_length++] = byte;
}

// Takes pixels from i until three equal ones begin, the run is full or the
// row ends; returns the index after the run. The count is kept aside and the
// control byte written once the run is complete.
std::int32_t emit_literal_run(std::int32_t i, std::int32_t width) {
    const std::uint16_t control = packet_length;
    append(LITERAL_RUN_BASE);
    const std::int32_t first = i;
    while (i - first != MAX_RUN && run_of_three_at(static_cast<std::int16_t>(i)) == 0 &&
           i < width) {
        append(row_buffer[i]);
        ++i;
    }
    packet_buffer[control] = static_cast<std::uint8_t>(LITERAL_RUN_BASE + (i - first));
    return i;
}

// How many of the pixels from..to - 1 equal value before the first that does
// not, eight at a time: flat rows are mostly long repeat runs.
std::int32_t count_equal(std::uint8_t value, std::int32_t from, std::int32_t to) {
    static_assert(std::endian::native == std::endian::little, "the lowest byte must come first");
    constexpr std::uint64_t EVERY_BYTE = 0x0101010101010101u;
    const std::uint64_t pattern = EVERY_BYTE * value;
    std::int32_t at = from;
    for (; at + 8 <= to; at += 8) {
        std::uint64_t word;
        std::memcpy(&word, row_buffer + at, sizeof word);
        if (const std::uint64_t differs = word ^ pattern; differs != 0)
            return at - from + __builtin_ctzll(differs) / 8;
    }
    while (at < to && row_buffer[at] == value)
        ++at;
    return at - from;
}

// Takes the equal pixels that start at i, up to a full run; returns the index
// after the run. The same pixels as asking run_of_two_at pixel by pixel: the
// run goes on while the next pixel inside the row equals the first.
std::int32_t emit_repeat_run(std::int32_t i, std::int32_t width) {
    const std::int32_t last = std::min(i + REPEAT_RUN_FULL, width - 1);
    const std::int32_t more = count_equal(row_buffer[i], i + 1, last + 1);
    append(static_cast<std::uint8_t>(more));
    append(row_buffer[i]);
    return i + more + 1;
}

} // namespace

void put_u16_le(std::uint16_t value, std::uint8_t* bytes) {
    bytes[0] = static_cast<std::uint8_t>(value & 0xFF);
    bytes[1] = static_cast<std::uint8_t>(value >> 8);
}

void begin_row_packet(std::int32_t rows_left) {
    const auto height = static_cast<std::uint16_t>(bmp_height());
    const auto width = static_cast<std::uint16_t>(bmp_width());
    packet_buffer[0] = ROW_PACKET_TAG;
    put_u16_le(static_cast<std::uint16_t>(height - static_cast<std::uint16_t>(rows_left)),
               packet_buffer + Y_FIELD);
    put_u16_le(0, packet_buffer + FIRST_X_FIELD);
    put_u16_le(static_cast<std::uint16_t>(width - 1), packet_buffer + LAST_X_FIELD);
    packet_length = ROW_PACKET_HEADER_SIZE;
}

void encode_row() {
    const std::int32_t width = bmp_width();
    std::int32_t i = 0;
    while (i < width) {
        if (run_of_three_at(static_cast<std::int16_t>(i)) == 0)
            i = emit_literal_run(i, width);
        else
            i = emit_repeat_run(i, width);
    }
}
