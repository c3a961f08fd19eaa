#include "bmpload/row_packet.h"

#include "ground/little_endian.h"

#include <algorithm>
#include <bit>
#include <cstddef>

namespace boardtools {

namespace {

// A repeat run's control byte counts its pixels beyond the first, a literal
// run's its values on top of 0x7F.
constexpr std::uint8_t LITERAL_RUN_BASE = FIRST_LITERAL_CONTROL - 1;

// The pixels of one four_at, and the bits of one pixel in it.
constexpr int WORD = 4;
constexpr int BYTE_BITS = 8;
// The equal pixels with which a repeat run begins.
constexpr int REPEAT_START = 3;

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

// The first of the pixels from at to end that differs from those of
// pattern, or end: four at a time, eight a turn, for flat rows are mostly
// long repeat runs.
[[gnu::always_inline]] inline const std::uint8_t*
first_unequal(const std::uint8_t* at, const std::uint8_t* end, std::uint32_t pattern) {
    auto left = static_cast<std::uintptr_t>(end - at);
    for (; left >= 8; left -= 8, at += 8) {
        if (const std::uint32_t differs = four_at(at) ^ pattern; differs != 0)
            return at + std::countr_zero(differs) / BYTE_BITS;
        if (const std::uint32_t differs = four_at(at + 4) ^ pattern; differs != 0)
            return at + 4 + std::countr_zero(differs) / BYTE_BITS;
    }
    if (left >= 4) {
        if (const std::uint32_t differs = four_at(at) ^ pattern; differs != 0)
            return at + std::countr_zero(differs) / BYTE_BITS;
        at += 4;
    }
    const auto value = static_cast<std::uint8_t>(pattern);
    while (at != end && *at == value)
        ++at;
    return at;
}

// The first place from at to end at which three equal pixels begin, or end;
// the pixel two past end is the last one read. Four places at a time are
// tested for an equal neighbour, which noise rarely has.
// Not zero when one of the four pixels from at equals the one after it.
std::uint32_t has_equal_neighbour(const std::uint8_t* at) {
    return has_zero_byte(four_at(at) ^ four_at(at + 1));
}

const std::uint8_t* find_three_equal(const std::uint8_t* at, const std::uint8_t* end) {
    for (;;) {
        // Eight places a turn: the loop's own instructions count on noise.
        while (end - at >= 2 * WORD && has_equal_neighbour(at) == 0 &&
               has_equal_neighbour(at + WORD) == 0)
            at += 2 * WORD;
        if (end - at >= WORD && has_equal_neighbour(at) == 0)
            at += WORD;
        const std::uint8_t* const stop = end - at >= WORD ? at + WORD : end;
        for (; at != stop; ++at) {
            if (at[0] == at[1] && at[1] == at[2])
                return at;
        }
        if (at == end)
            return end;
    }
}

// The end of a run that starts at at: a full run's length on, or the row's end.
const std::uint8_t* run_limit(const std::uint8_t* at, const std::uint8_t* row_end) {
    return row_end - at > MAX_RUN ? at + MAX_RUN : row_end;
}

// Writes the literal run of the pixels from at until three equal ones begin,
// the run is full or the row ends, at out; returns where the run ends.
// Three equal pixels can begin no later than two before the row's end, so
// the search stops there and never reads past the row.
[[gnu::always_inline]] inline const std::uint8_t*
put_literal_run(const std::uint8_t* at, const std::uint8_t* row_end, std::uint8_t*& out) {
    const std::uint8_t* end = run_limit(at, row_end);
    if (const std::ptrdiff_t searched = std::min(end - at, row_end - at - 2); searched > 0) {
        const std::uint8_t* const three = find_three_equal(at, at + searched);
        if (three != at + searched)
            end = three;
    }
    const auto count = static_cast<std::uint16_t>(end - at);
    *out++ = static_cast<std::uint8_t>(LITERAL_RUN_BASE + count);
    __builtin_memcpy(out, at, count);
    out += count;
    return end;
}

// Writes the repeat run of the pixels of pattern that start at at, the
// first known pixels among them, up to a full run or the row's end, at out;
// returns where it ends: the run goes on while the next pixel inside the row
// equals the first.
[[gnu::always_inline]] inline const std::uint8_t* put_repeat_run(const std::uint8_t* at, int known,
                                                                 const std::uint8_t* row_end,
                                                                 std::uint32_t pattern,
                                                                 std::uint8_t*& out) {
    const std::uint8_t* const end = first_unequal(at + known, run_limit(at, row_end), pattern);
    out[0] = static_cast<std::uint8_t>(end - at - 1);
    out[1] = static_cast<std::uint8_t>(pattern);
    out += 2;
    return end;
}

// Short runs are sought in three words from their start before a full
// run's limit is worked out, for most repeat runs are short.
constexpr int SHORT_SCAN = 3 * WORD;

// Writes the repeat run of the pixels of pattern that start at at, whose
// word at offset differs from pattern by differs, at out, and moves at past
// it. Each offset has its own copy, so that the count is a constant plus the
// equal pixels of that word.
template <int offset>
[[gnu::always_inline]] inline void put_short_repeat_run(const std::uint8_t*& at,
                                                        std::uint32_t differs,
                                                        std::uint32_t pattern, std::uint8_t*& out) {
    const unsigned count =
        offset - 1 + static_cast<unsigned>(std::countr_zero(differs)) / BYTE_BITS;
    at += count + 1;
    out[0] = static_cast<std::uint8_t>(count);
    out[1] = static_cast<std::uint8_t>(pattern);
    out += 2;
}

} // namespace

void put_u16_le(std::uint16_t value, std::uint8_t* bytes) {
    write_le(value, bytes);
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

// The runs are written through a pointer of its own, so that the loop keeps
// nothing of the encoder in memory. A repeat run begins where three equal
// pixels do, inside the row; the fill bytes behind it are never read.
void row_encoder::encode_row(row_view row) {
    std::uint8_t* out = packet_buffer + packet_length;
    const std::uint8_t* at = row.pixels;
    const std::uint8_t* const row_end = row.pixels + row.width;
    constexpr std::uint32_t LOW_THREE = 0x00FFFFFFu;
    // While a short run's scan fits in the row, one word tells whether three
    // pixels are equal and, when all four are, where the scan goes on.
    const std::uint8_t* const scan_end = row.pixels + std::max(0, row.width - (SHORT_SCAN - 1));
    while (at < scan_end) {
        const std::uint32_t pattern = EVERY_BYTE * *at;
        if (const std::uint32_t differs = four_at(at) ^ pattern; differs != 0) {
            if ((differs & LOW_THREE) == 0)
                at = put_repeat_run(at, REPEAT_START, row_end, pattern, out);
            else
                at = put_literal_run(at, row_end, out);
        } else if (const std::uint32_t differs = four_at(at + WORD) ^ pattern; differs != 0) {
            put_short_repeat_run<WORD>(at, differs, pattern, out);
        } else if (const std::uint32_t differs = four_at(at + 2 * WORD) ^ pattern; differs != 0) {
            put_short_repeat_run<2 * WORD>(at, differs, pattern, out);
        } else {
            at = put_repeat_run(at, SHORT_SCAN, row_end, pattern, out);
        }
    }
    while (at < row_end) {
        if (row_end - at > 2 && at[1] == at[0] && at[2] == at[1])
            at = put_repeat_run(at, REPEAT_START, row_end, EVERY_BYTE * *at, out);
        else
            at = put_literal_run(at, row_end, out);
    }
    packet_length = static_cast<std::uint16_t>(out - packet_buffer);
}

} // namespace boardtools
