#include "bmpload/row_packet.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace boardtools {

namespace {

// A repeat run's control byte counts its pixels beyond the first, a literal
// run's its values on top of 0x7F.
constexpr std::int32_t REPEAT_RUN_FULL = MAX_RUN - 1;
constexpr std::uint8_t LITERAL_RUN_BASE = FIRST_LITERAL_CONTROL - 1;

// Four pixels at once, lowest address in the lowest byte. The builtin is one
// load also where the library's memcpy is not known to the compiler (DOS).
std::uint32_t four_at(const std::uint8_t* pixels) {
    static_assert(std::endian::native == std::endian::little, "the lowest byte must come first");
    std::uint32_t word;
    __builtin_memcpy(&word, pixels, sizeof word);
    return word;
}

// Not zero when one of the four bytes of word is zero.
constexpr std::uint32_t EVERY_BYTE = 0x01010101u;
constexpr std::uint32_t TOP_BITS = 0x80808080u;
std::uint32_t has_zero_byte(std::uint32_t word) {
    return (word - EVERY_BYTE) & ~word & TOP_BITS;
}

// How many of the pixels from..to - 1 equal value before the first that does
// not, eight at a time: flat rows are mostly long repeat runs.
std::int32_t count_equal(const std::uint8_t* pixels, std::uint8_t value, std::int32_t from,
                         std::int32_t to) {
    const std::uint32_t pattern = EVERY_BYTE * value;
    const std::uint8_t* at = pixels + from;
    const std::uint8_t* const end = pixels + to;
    for (; end - at >= 8; at += 8) {
        const std::uint32_t low = four_at(at) ^ pattern;
        const std::uint32_t high = four_at(at + 4) ^ pattern;
        if ((low | high) != 0) {
            const std::int32_t equal =
                low != 0 ? std::countr_zero(low) / 8 : 4 + std::countr_zero(high) / 8;
            return static_cast<std::int32_t>(at - pixels) - from + equal;
        }
    }
    while (at != end && *at == value)
        ++at;
    return static_cast<std::int32_t>(at - pixels) - from;
}

// The first i from from..to - 1 at which pixels i, i + 1 and i + 2 are
// equal, or to when there is none; pixel to + 1 is the last one read. Four
// places at a time are tested for an equal neighbour, which noise rarely has.
std::int32_t find_three_equal(const std::uint8_t* pixels, std::int32_t from, std::int32_t to) {
    const std::uint8_t* at = pixels + from;
    const std::uint8_t* const end = pixels + to;
    for (;;) {
        while (end - at >= 4 && has_zero_byte(four_at(at) ^ four_at(at + 1)) == 0)
            at += 4;
        const std::uint8_t* const stop = end - at >= 4 ? at + 4 : end;
        for (; at != stop; ++at) {
            if (at[0] == at[1] && at[1] == at[2])
                return static_cast<std::int32_t>(at - pixels);
        }
        if (at == end)
            return to;
    }
}

} // namespace

void put_u16_le(std::uint16_t value, std::uint8_t* bytes) {
    bytes[0] = static_cast<std::uint8_t>(value & 0xFF);
    bytes[1] = static_cast<std::uint8_t>(value >> 8);
}

void row_encoder::begin_row_packet(std::int32_t rows_left, picture_size size) {
    const auto height = static_cast<std::uint16_t>(size.height);
    const auto width = static_cast<std::uint16_t>(size.width);
    packet_buffer[0] = ROW_PACKET_TAG;
    put_u16_le(static_cast<std::uint16_t>(height - static_cast<std::uint16_t>(rows_left)),
               packet_buffer + Y_FIELD);
    put_u16_le(0, packet_buffer + FIRST_X_FIELD);
    put_u16_le(static_cast<std::uint16_t>(width - 1), packet_buffer + LAST_X_FIELD);
    packet_length = ROW_PACKET_HEADER_SIZE;
}

// Takes pixels from i until three equal ones begin, the run is full or the
// row ends; returns the index after the run. Three equal pixels can begin
// no later than two before the row's end, so the search stops there and
// never reads past the row.
std::int32_t row_encoder::emit_literal_run(row_view row, std::int32_t i) {
    const std::int32_t limit = std::min(i + MAX_RUN, row.width);
    const std::int32_t last_three = std::max(i, std::min(limit, row.width - 2));
    const std::int32_t three = find_three_equal(row.pixels, i, last_three);
    const std::int32_t end = three == last_three ? limit : three;
    const auto count = static_cast<std::uint16_t>(end - i);
    append(static_cast<std::uint8_t>(LITERAL_RUN_BASE + count));
    std::memcpy(packet_buffer + packet_length, row.pixels + i, count);
    packet_length = static_cast<std::uint16_t>(packet_length + count);
    return end;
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
