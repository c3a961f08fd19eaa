// Any bytes as bmpload's picture file: the header checks must hold, and for
// a file they accept every row is read, encoded and read back by the board's
// decoder. The packet must stay within 7 + W + ceil(W / 128) bytes and give
// the board exactly the row as stored.
#include "bmpload/bmp_input.h"
#include "bmpload/row_packet.h"
#include "tests/fuzz/board_row.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// A file of width 0 may claim 2^31 rows; this many already take every path of a row.
constexpr std::int32_t MAX_ROWS = 32;

// The input lives in a memory file that open_bmp opens by name, as it would any picture.
int input_file = -1;
std::string input_path;

// Everything open_bmp fills starts at zero, as at program start: a short
// file is judged with zeros in place of its missing bytes.
void clear_picture() {
    std::memset(file_header, 0, sizeof file_header);
    std::memset(info_header, 0, sizeof info_header);
    std::memset(palette, 0, sizeof palette);
    std::memset(row_buffer, 0, sizeof row_buffer);
    row_bytes = 0;
}

// The packet of the stored row at index, which is its y on the board.
void check_packet(std::int32_t index) {
    const auto width = static_cast<std::size_t>(bmp_width());
    if (read_u16_le(packet_buffer + 1) != index || read_u16_le(packet_buffer + 3) != 0)
        std::abort();
    if (packet_length > ROW_PACKET_HEADER_SIZE + width + (width + MAX_RUN - 1) / MAX_RUN)
        std::abort();
    const auto read_back = board_row(packet_buffer, packet_length, row_buffer, width);
    if (!read_back || read_back->size() != width ||
        !std::equal(read_back->begin(), read_back->end(), row_buffer))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    input_file = memfd_create("fuzz_bmp", MFD_CLOEXEC);
    if (input_file < 0)
        std::abort();
    input_path = "/proc/self/fd/" + std::to_string(input_file);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (ftruncate(input_file, 0) != 0 ||
        pwrite(input_file, data, size, 0) != static_cast<ssize_t>(size))
        std::abort();
    clear_picture();
    const int file = open_bmp(input_path.c_str());
    if (file == NO_FILE)
        return 0;
    const std::int32_t rows = std::min(bmp_height(), MAX_ROWS);
    for (std::int32_t index = 0; index < rows; ++index) {
        begin_row_packet(bmp_height() - index);
        read_bmp_row(file);
        encode_row();
        check_packet(index);
        packet_length = 0;
    }
    close(file);
    return 0;
}
