#include "bmpload/row_packet.h"

#include "bmpload/bmp_input.h"

std::uint8_t packet_buffer[PACKET_BUFFER_SIZE];
std::uint16_t packet_length;

namespace {

constexpr std::size_t Y_FIELD = 1;
constexpr std::size_t FIRST_X_FIELD = 3;
constexpr std::size_t LAST_X_FIELD = 5;

// A repeat run's control byte counts its pixels beyond the first.
constexpr std::uint8_t REPEAT_RUN_START = 0x00;
constexpr std::uint8_t REPEAT_RUN_FULL = MAX_RUN - 1;
// A literal run's control byte counts its values on top of 0x7F.
constexpr std::uint8_t LITERAL_RUN_START = 0x7F;
constexpr std::uint8_t LITERAL_RUN_FULL = LITERAL_RUN_START + MAX_RUN;

inline void append(std::uint8_t byte) {
    packet_buffer[packet_length++] = byte;
}

// Takes pixels from i until three equal ones begin, the run is full or the
// row ends; returns the index after the run.
std::int32_t emit_literal_run(std::int32_t i, std::int32_t width) {
    const std::uint16_t control = packet_length;
    append(LITERAL_RUN_START);
    while (packet_buffer[control] != LITERAL_RUN_FULL &&
           run_of_three_at(static_cast<std::int16_t>(i)) == 0 && i < width) {
        append(row_buffer[i]);
        ++packet_buffer[control];
        ++i;
    }
    return i;
}

// Takes the equal pixels that start at i, up to a full run; returns the index after the run.
std::int32_t emit_repeat_run(std::int32_t i) {
    const std::uint16_t control = packet_length;
    append(REPEAT_RUN_START);
    append(row_buffer[i]);
    while (packet_buffer[control] != REPEAT_RUN_FULL &&
           run_of_two_at(static_cast<std::int16_t>(i)) == 1) {
        ++i;
        ++packet_buffer[control];
    }
    return i + 1;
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

// The width is compared before any pixel is looked at, so the fill bytes
// behind the row are never read.
int run_of_three_at(std::int16_t i) {
    const std::int32_t at = i;
    return at < bmp_width() - 2 && row_buffer[at + 1] == row_buffer[at] &&
                   row_buffer[at + 2] == row_buffer[at + 1]
               ? 1
               : 0;
}

int run_of_two_at(std::int16_t i) {
    const std::int32_t at = i;
    return at < bmp_width() - 1 && row_buffer[at + 1] == row_buffer[at] ? 1 : 0;
}

void encode_row() {
    const std::int32_t width = bmp_width();
    std::int32_t i = 0;
    while (i < width) {
        if (run_of_three_at(static_cast<std::int16_t>(i)) == 0)
            i = emit_literal_run(i, width);
        else
            i = emit_repeat_run(i);
    }
}
