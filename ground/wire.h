// What the PC and the board say to each other beyond the rings themselves:
// the mode switches, the palette command and the row packet's layout. The
// loader's encoder and the emulator's decoder both build on these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace boardtools {

// Text mode to binary mode and back; in binary mode the command ring carries raw bytes.
constexpr const char* ENTER_BINARY = "CX\n";
constexpr const char* LEAVE_BINARY = "CA\n";

// "LUT index red,green,blue\n": decimal numbers, each component of 0 to LUT_COMPONENT_MAX.
constexpr std::string_view LUT_WORD = "LUT";
constexpr int LUT_ENTRIES = 256;
constexpr int LUT_COMPONENT_BITS = 4;
constexpr int LUT_COMPONENT_MAX = (1 << LUT_COMPONENT_BITS) - 1;

// A row packet: the tag, then little-endian 16-bit y, first_x and last_x,
// then runs for the (last_x - first_x + 1) mod 65536 pixels of the row.
constexpr std::uint8_t ROW_PACKET_TAG = 0xD9;
constexpr std::size_t Y_FIELD = 1;
constexpr std::size_t FIRST_X_FIELD = 3;
constexpr std::size_t LAST_X_FIELD = 5;
constexpr std::size_t ROW_PACKET_HEADER_SIZE = 7;

// A run's control byte k: below FIRST_LITERAL_CONTROL it repeats the one value
// after it k + 1 times, from there on k - 0x7F values follow as they stand.
constexpr std::uint8_t FIRST_LITERAL_CONTROL = 0x80;
constexpr int MAX_RUN = 128;

} // namespace boardtools
