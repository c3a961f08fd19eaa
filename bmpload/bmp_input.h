// The picture file: an uncompressed BMP with 8 bits per pixel and the 40-byte
// information header. The reader keeps its headers, its palette and the
// stored row read last; every multi-byte field is little-endian.
#pragma once

#include "ground/little_endian.h"
#include "ground/result.h"
#include "platform/file.h"

#include <cstddef>
#include <cstdint>

namespace boardtools {

constexpr std::size_t FILE_HEADER_SIZE = 14;
constexpr std::size_t INFO_HEADER_SIZE = 40;
// The palette as stored: 256 entries of blue, green, red and a reserved byte.
constexpr std::size_t PALETTE_BYTES = 1024;
// The longest stored row that the reader takes.
constexpr std::size_t ROW_BUFFER_SIZE = 1024;
// Rows are read many at a time, into a block this large, and encoded where
// they lie: on DOS each read costs as much as the bytes of a few rows.
constexpr std::size_t ROW_BLOCK_SIZE = 16384;

// Offsets of the information header fields that bound the loops.
constexpr std::size_t BI_WIDTH = 4;
constexpr std::size_t BI_HEIGHT = 8;

class bmp_reader {
  public:
    // Opens and checks the picture at path, loads its headers and palette, and
    // goes to its first stored row. A refused file is closed: the failure is
    // the open's, or the picture's (cause::not_bmp, unsupported_bmp,
    // truncated_bmp), for bmpload to tell.
    [[nodiscard]] result<void> open_bmp(const char* path);

    // Reads the next stored row, row_bytes bytes, which row() then shows.
    // Bytes that the file no longer holds are left as the block held them;
    // false when fewer than the row's pixels arrived (its fill bytes may be
    // missing).
    bool read_bmp_row();
    // The stored row read last, fill bytes included.
    const std::uint8_t* row() const { return block_ + row_at_; }

    void close();

    const std::uint8_t* file_header() const { return lead_; }
    const std::uint8_t* info_header() const { return lead_ + FILE_HEADER_SIZE; }
    const std::uint8_t* palette() const { return lead_ + FILE_HEADER_SIZE + INFO_HEADER_SIZE; }
    std::int32_t width() const {
        return static_cast<std::int32_t>(read_le<std::uint32_t>(info_header() + BI_WIDTH));
    }
    std::int32_t height() const {
        return static_cast<std::int32_t>(read_le<std::uint32_t>(info_header() + BI_HEIGHT));
    }
    std::uint16_t row_bytes() const { return row_bytes_; }
    const input_file& file() const { return file_; }

  private:
    static constexpr std::size_t LEAD_SIZE = FILE_HEADER_SIZE + INFO_HEADER_SIZE + PALETTE_BYTES;

    void read_lead(std::size_t at, std::size_t count);
    std::uint32_t pixel_offset() const { return read_le<std::uint32_t>(file_header() + 10); }
    bool is_bmp() const;
    bool shows_unsupported() const;
    bool is_truncated();
    void go_to_rows();
    void fill_block();
    result<void> refuse(cause why);

    input_file file_;
    // The headers and the palette, as the file holds them from its first byte.
    std::uint8_t lead_[LEAD_SIZE] = {};
    // How much of lead_ the file delivered, and the first of those bytes that
    // still belongs to the rows: a file that cannot seek back has its rows
    // start there when they begin inside the palette.
    std::uint32_t lead_read_ = 0;
    std::uint32_t replay_at_ = 0;
    std::uint16_t row_bytes_ = 0;
    // Rows as they were read; the row read last starts at row_at_, the next
    // at next_, and filled_ bytes hold what was read. Left as it is at the
    // start: only bytes read into it are ever taken from it.
    std::uint8_t block_[ROW_BLOCK_SIZE];
    std::uint16_t row_at_ = 0;
    std::uint16_t next_ = 0;
    std::uint16_t filled_ = 0;
};

} // namespace boardtools
