// Any bytes as bmpload's picture file: the header checks must hold, and for
// a file they accept every row is read, encoded and read back by the board's
// decoder. The packet must stay within 7 + W + ceil(W / 128) bytes and give
// the board exactly the row as stored.
#include "bmpload/bmp_input.h"
#include "bmpload/row_packet.h"
#include "ground/little_endian.h"
#include "tests/support/board_row.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

using namespace boardtools;

namespace {

// A file of width 0 may claim 2^31 rows; this many already take every path of a row.
constexpr std::int32_t MAX_ROWS = 32;

// The input lives in a memory file that open_bmp opens by name, as it would any picture.
int memory_file = -1;
std::string input_path;

// What one input fills, as a run of bmpload holds it for its whole run.
bmp_reader reader;
row_encoder encoder;

// The packet of the stored row at index, which is its y on the board.
void check_packet(std::int32_t index) {
    const auto width = static_cast<std::size_t>(reader.width());
    const std::uint8_t* packet = encoder.packet_buffer;
    const std::uint16_t length = encoder.packet_length;
    if (read_le<std::uint16_t>(packet + Y_FIELD) != index ||
        read_le<std::uint16_t>(packet + FIRST_X_FIELD) != 0)
        std::abort();
    if (length > ROW_PACKET_HEADER_SIZE + width + (width + MAX_RUN - 1) / MAX_RUN)
        std::abort();
    const auto read_back = board_row(packet, length, reader.row(), width);
    if (!read_back || read_back->size() != width ||
        !std::equal(read_back->begin(), read_back->end(), reader.row()))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    memory_file = memfd_create("fuzz_bmp", MFD_CLOEXEC);
    if (memory_file < 0)
        std::abort();
    input_path = "/proc/self/fd/" + std::to_string(memory_file);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (ftruncate(memory_file, 0) != 0 ||
        pwrite(memory_file, data, size, 0) != static_cast<ssize_t>(size))
        std::abort();
    // open_bmp starts from zero, as at program start.
    if (!reader.open_bmp(input_path.c_str()))
        return 0;
    const picture_size picture{reader.width(), reader.height()};
    const std::int32_t rows = std::min(picture.height, MAX_ROWS);
    for (std::int32_t index = 0; index < rows; ++index) {
        encoder.begin_row_packet(picture.height - index, picture);
        // A short row ends the load: it is never encoded.
        if (!reader.read_bmp_row())
            break;
        encoder.encode_row(row_view{reader.row(), picture.width});
        check_packet(index);
        encoder.packet_length = 0;
    }
    reader.close();
    return 0;
}
