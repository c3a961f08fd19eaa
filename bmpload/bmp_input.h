// The picture file: an uncompressed BMP with 8 bits per pixel and the 40-byte
// information header. Its headers, its palette and the stored row read last
// live in fixed storage, zero at start; every multi-byte field is little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr std::size_t FILE_HEADER_SIZE = 14;
constexpr std::size_t INFO_HEADER_SIZE = 40;
constexpr std::size_t PALETTE_SIZE = 1024;
constexpr std::size_t ROW_BUFFER_SIZE = 1024;

// Offsets of the information header fields that bound the loops.
constexpr std::size_t BI_WIDTH = 4;
constexpr std::size_t BI_HEIGHT = 8;

// What open_bmp returns for a file it refused.
constexpr int NO_FILE = -1;

extern std::uint8_t file_header[FILE_HEADER_SIZE];
extern std::uint8_t info_header[INFO_HEADER_SIZE];
extern std::uint8_t palette[PALETTE_SIZE];
extern std::uint8_t row_buffer[ROW_BUFFER_SIZE];
extern std::uint16_t row_bytes;

inline std::uint16_t read_u16_le(const std::uint8_t* bytes) {
    return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}
inline std::uint32_t read_u32_le(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}
inline std::int32_t bmp_width() {
    return static_cast<std::int32_t>(read_u32_le(info_header + BI_WIDTH));
}
inline std::int32_t bmp_height() {
    return static_cast<std::int32_t>(read_u32_le(info_header + BI_HEIGHT));
}

// Opens and checks the picture at path, loads its headers and palette, and
// leaves the file at its first stored row. A refused file is reported in one
// line on the error stream, closed, and NO_FILE is returned.
int open_bmp(const char* path);

// Reads the next stored row, row_bytes bytes, into row_buffer. Bytes that the
// file no longer holds keep what row_buffer held before.
void read_bmp_row(int file);
