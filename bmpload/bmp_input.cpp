#include "bmpload/bmp_input.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::uint8_t file_header[FILE_HEADER_SIZE];
std::uint8_t info_header[INFO_HEADER_SIZE];
std::uint8_t palette[PALETTE_SIZE];
std::uint8_t row_buffer[ROW_BUFFER_SIZE];
std::uint16_t row_bytes;

namespace {

constexpr std::size_t BF_OFF_BITS = 10;
constexpr std::size_t BI_SIZE = 0;
constexpr std::size_t BI_PLANES = 12;
constexpr std::size_t BI_BIT_COUNT = 14;
constexpr std::size_t BI_COMPRESSION = 16;

constexpr std::uint16_t ONE_PLANE = 1;
constexpr std::uint16_t BITS_PER_PIXEL = 8;
constexpr std::uint32_t UNCOMPRESSED = 0;
// A wider row would not fit row_buffer.
constexpr std::int32_t MAX_WIDTH = ROW_BUFFER_SIZE;

// Stored rows are padded to a multiple of four bytes.
constexpr std::uint16_t ROW_ALIGN_MASK = 0xFFFC;

std::uint32_t pixel_offset() {
    return read_u32_le(file_header + BF_OFF_BITS);
}

// Reads until count bytes arrived or the file ended; a read error counts as
// the end. Bytes not delivered keep their old values.
void read_fully(int file, std::uint8_t* into, std::size_t count) {
    std::size_t got = 0;
    while (got < count) {
        const ssize_t n = read(file, into + got, count - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        got += static_cast<std::size_t>(n);
    }
}

bool is_bmp() {
    return file_header[0] == 'B' && file_header[1] == 'M';
}

// A negative height is a top-down file, which would load no row at all.
bool is_supported() {
    return read_u32_le(info_header + BI_SIZE) == INFO_HEADER_SIZE &&
           read_u16_le(info_header + BI_PLANES) == ONE_PLANE &&
           read_u16_le(info_header + BI_BIT_COUNT) == BITS_PER_PIXEL &&
           read_u32_le(info_header + BI_COMPRESSION) == UNCOMPRESSED && bmp_width() >= 0 &&
           bmp_width() <= MAX_WIDTH && bmp_height() >= 0;
}

// A file that ends inside its rows would load stale rows in place of the
// missing ones. The last row's fill bytes may be missing: no pixel uses them.
// Only a regular file has a size to judge; anything else loads as it reads.
bool is_truncated(int file) {
    const std::int32_t width = bmp_width();
    const std::int32_t height = bmp_height();
    struct stat st {};
    if (width == 0 || height == 0 || fstat(file, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    const std::uint64_t needed = std::uint64_t{pixel_offset()} +
                                 std::uint64_t{row_bytes} * static_cast<std::uint64_t>(height - 1) +
                                 static_cast<std::uint64_t>(width);
    return static_cast<std::uint64_t>(st.st_size) < needed;
}

// A folder opens but cannot be read: it is told as a failed open would be.
bool is_folder(int file) {
    struct stat st {};
    return fstat(file, &st) == 0 && S_ISDIR(st.st_mode);
}

int refuse(int file, const char* format, const char* path) {
    std::fprintf(stderr, format, path);
    close(file);
    return NO_FILE;
}

} // namespace

int open_bmp(const char* path) {
    int file = open(path, O_RDONLY | O_CLOEXEC);
    if (file >= 0 && is_folder(file)) {
        close(file);
        file = -1;
        errno = EISDIR;
    }
    if (file < 0) {
        std::fprintf(stderr, "%s: %s\n", path, std::strerror(errno));
        return NO_FILE;
    }
    read_fully(file, file_header, FILE_HEADER_SIZE);
    if (!is_bmp())
        return refuse(file, "%s: Not a BMP file\n", path);
    read_fully(file, info_header, INFO_HEADER_SIZE);
    if (!is_supported())
        return refuse(file, "Unsupported BMP file %s\n", path);
    row_bytes =
        static_cast<std::uint16_t>((static_cast<std::uint16_t>(bmp_width()) + 3) & ROW_ALIGN_MASK);
    // The palette always follows the information header, whatever the headers
    // say about its length or where the rows begin.
    read_fully(file, palette, PALETTE_SIZE);
    if (is_truncated(file))
        return refuse(file, "%s: Truncated BMP file\n", path);
    lseek(file, static_cast<off_t>(pixel_offset()), SEEK_SET);
    return file;
}

void read_bmp_row(int file) {
    read_fully(file, row_buffer, row_bytes);
}
