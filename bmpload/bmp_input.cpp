#include "bmpload/bmp_input.h"

#include <algorithm>
#include <iterator>

namespace boardtools {

namespace {

constexpr std::size_t BI_SIZE = 0;
constexpr std::size_t BI_PLANES = 12;
constexpr std::size_t BI_BIT_COUNT = 14;
constexpr std::size_t BI_COMPRESSION = 16;

constexpr std::uint16_t ONE_PLANE = 1;
constexpr std::uint16_t BITS_PER_PIXEL = 8;
constexpr std::uint32_t UNCOMPRESSED = 0;
// The longest row the reader takes.
constexpr std::int32_t MAX_WIDTH = ROW_BUFFER_SIZE;

// Stored rows are padded to a multiple of four bytes.
constexpr std::uint16_t ROW_ALIGN_MASK = 0xFFFC;

} // namespace

void bmp_reader::read_lead(std::size_t at, std::size_t count) {
    lead_read_ += static_cast<std::uint32_t>(read_input(file_, lead_ + at, count));
}

bool bmp_reader::is_bmp() const {
    return file_header()[0] == 'B' && file_header()[1] == 'M';
}

// Only a field that the file holds whole is judged: a file cut inside its
// headers is told as truncated, unless what it does hold already shows a
// kind of BMP that is not taken (a complete one with a 12-byte core header,
// say). A negative height is a top-down file, which would load no row at all.
bool bmp_reader::shows_unsupported() const {
    const auto wrong = [this](std::size_t field, std::size_t size, bool taken) {
        return lead_read_ >= FILE_HEADER_SIZE + field + size && !taken;
    };
    return wrong(BI_SIZE, sizeof(std::uint32_t),
                 read_le<std::uint32_t>(info_header() + BI_SIZE) == INFO_HEADER_SIZE) ||
           wrong(BI_WIDTH, sizeof(std::uint32_t), width() >= 0 && width() <= MAX_WIDTH) ||
           wrong(BI_HEIGHT, sizeof(std::uint32_t), height() >= 0) ||
           wrong(BI_PLANES, sizeof(std::uint16_t),
                 read_le<std::uint16_t>(info_header() + BI_PLANES) == ONE_PLANE) ||
           wrong(BI_BIT_COUNT, sizeof(std::uint16_t),
                 read_le<std::uint16_t>(info_header() + BI_BIT_COUNT) == BITS_PER_PIXEL) ||
           wrong(BI_COMPRESSION, sizeof(std::uint32_t),
                 read_le<std::uint32_t>(info_header() + BI_COMPRESSION) == UNCOMPRESSED);
}

// A file that ends inside its rows would load stale rows in place of the
// missing ones. The last row's fill bytes may be missing: no pixel uses them.
// A regular file has a size to judge; a stream (a pipe) has one once it has
// ended before its palette did, and is otherwise judged row by row.
bool bmp_reader::is_truncated() {
    std::uint64_t size = 0;
    if (width() == 0 || height() == 0)
        return false;
    if (!input_size(file_, size)) {
        if (lead_read_ == LEAD_SIZE)
            return false;
        size = lead_read_;
    }
    const std::uint64_t needed =
        std::uint64_t{pixel_offset()} +
        std::uint64_t{row_bytes_} * static_cast<std::uint64_t>(height() - 1) +
        static_cast<std::uint64_t>(width());
    return size < needed;
}

// A file that cannot seek (a pipe) reaches rows ahead by reading past what
// lies before them; rows that begin in the bytes already read start there.
void bmp_reader::go_to_rows() {
    replay_at_ = lead_read_;
    const std::uint32_t offset = pixel_offset();
    if (seek_input(file_, offset))
        return;
    if (offset < lead_read_) {
        replay_at_ = offset;
        return;
    }
    for (std::uint32_t skip = offset - lead_read_; skip > 0;) {
        const std::size_t want = std::min<std::uint32_t>(skip, ROW_BLOCK_SIZE);
        const std::size_t got = read_input(file_, block_, want);
        if (got < want)
            break;
        skip -= static_cast<std::uint32_t>(got);
    }
}

result<void> bmp_reader::refuse(cause why) {
    close();
    return failure{"picture", why};
}

result<void> bmp_reader::open_bmp(const char* path) {
    // Everything starts at zero: a short file is judged with zeros in place
    // of its missing bytes. The block is not cleared: only bytes read from
    // the file are ever taken from it.
    std::fill(std::begin(lead_), std::end(lead_), std::uint8_t{0});
    lead_read_ = replay_at_ = 0;
    row_bytes_ = row_at_ = next_ = filled_ = 0;
    file_ = input_file{};
    file_ = TRY(open_input(path));
    read_lead(0, FILE_HEADER_SIZE);
    if (!is_bmp())
        return refuse(cause::not_bmp);
    read_lead(FILE_HEADER_SIZE, INFO_HEADER_SIZE);
    if (shows_unsupported())
        return refuse(cause::unsupported_bmp);
    if (lead_read_ < FILE_HEADER_SIZE + INFO_HEADER_SIZE)
        return refuse(cause::truncated_bmp);
    row_bytes_ =
        static_cast<std::uint16_t>((static_cast<std::uint16_t>(width()) + 3) & ROW_ALIGN_MASK);
    // The palette always follows the information header, whatever the headers
    // say about its length or where the rows begin.
    read_lead(FILE_HEADER_SIZE + INFO_HEADER_SIZE, PALETTE_BYTES);
    if (is_truncated())
        return refuse(cause::truncated_bmp);
    go_to_rows();
    return {};
}

// Keeps the part of a row that the last read cut off, then takes what is
// left of the lead and reads on, at least to the end of that row.
void bmp_reader::fill_block() {
    const auto kept = static_cast<std::uint16_t>(filled_ - next_);
    std::copy(block_ + next_, block_ + filled_, block_);
    next_ = 0;
    filled_ = kept;
    if (replay_at_ < lead_read_) {
        const std::size_t taken =
            std::min<std::size_t>(ROW_BLOCK_SIZE - filled_, lead_read_ - replay_at_);
        std::copy(lead_ + replay_at_, lead_ + replay_at_ + taken, block_ + filled_);
        replay_at_ += static_cast<std::uint32_t>(taken);
        filled_ = static_cast<std::uint16_t>(filled_ + taken);
    }
    if (filled_ < row_bytes_) {
        const std::size_t got = read_input_ahead(file_, block_ + filled_, row_bytes_ - filled_,
                                                 ROW_BLOCK_SIZE - row_bytes_);
        filled_ = static_cast<std::uint16_t>(filled_ + got);
    }
}

bool bmp_reader::read_bmp_row() {
    if (filled_ - next_ < row_bytes_)
        fill_block();
    row_at_ = next_;
    const auto got = static_cast<std::uint16_t>(std::min<int>(filled_ - next_, row_bytes_));
    next_ = static_cast<std::uint16_t>(next_ + got);
    return got >= width();
}

void bmp_reader::close() {
    if (file_.handle >= 0)
        close_input(file_);
}

} // namespace boardtools
