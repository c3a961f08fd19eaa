#include "tests/support/board_row.h"

#include "boardsim/frame_store.h"
#include "boardsim/row_decoder.h"

using namespace boardtools;

namespace {

constexpr std::size_t HEADER_SIZE = ROW_PACKET_HEADER_SIZE;

int u16_le(const std::uint8_t* bytes) {
    return bytes[0] | bytes[1] << 8;
}

// One frame for every call: it is large, and each call overwrites the row it reads first.
frame_store& shared_frame() {
    static frame_store frame;
    return frame;
}

} // namespace

std::optional<std::vector<std::uint8_t>> board_row(const std::uint8_t* packet, std::size_t length,
                                                   const std::uint8_t* expected,
                                                   std::size_t width) {
    if (length < HEADER_SIZE || packet[0] != ROW_PACKET_TAG)
        return std::nullopt;
    frame_store& frame = shared_frame();
    const int y = u16_le(packet + 1);
    const int first_x = u16_le(packet + 3);
    for (std::size_t i = 0; i < width; ++i)
        frame.put(first_x + static_cast<int>(i), y, static_cast<std::uint8_t>(~expected[i]));
    row_decoder decoder;
    decoder.start();
    std::size_t used = 1;
    bool ended = false;
    while (!ended && used < length)
        ended = decoder.take(packet[used++], frame);
    if (!ended || used != length || decoder.clipped() != 0)
        return std::nullopt;
    std::vector<std::uint8_t> pixels(decoder.pixel_count());
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = frame.at(first_x + static_cast<int>(i), y);
    return pixels;
}
