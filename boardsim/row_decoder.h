// Decodes row packets into the frame store, one byte at a time, so that a
// packet may arrive split over any number of reads.
//
// A packet is the tag (ground/wire.h), the little-endian 16-bit fields y, first_x and
// last_x, then runs until they have produced (last_x - first_x + 1) mod 65536
// pixels, for columns first_x, first_x + 1, ... (counted mod 65536). A run
// starts with a control byte k: 0x00..0x7F repeats the one value that follows
// k + 1 times, 0x80..0xFF is followed by k - 0x7F values. A run that goes past
// the pixel count is still read whole; the packet ends with it and the pixels
// past the count are dropped and counted.
#pragma once

#include "boardsim/frame_store.h"
#include "ground/wire.h"

#include <cstdint>

namespace boardtools {

struct row_header {
    std::uint16_t y = 0;
    std::uint16_t first_x = 0;
    std::uint16_t last_x = 0;
};

class row_decoder {
  public:
    // Begins a packet whose tag has just been read.
    void start();
    // Takes the packet's next byte; true when that byte completed the packet.
    bool take(std::uint8_t byte, frame_store& frame);

    // What the current (or last completed) packet carried.
    const row_header& header() const { return header_; }
    std::uint32_t pixel_count() const { return pixel_count_; }
    std::uint32_t clipped() const { return clipped_; }

  private:
    enum class state { header, control, repeat_value, literal };

    bool take_header_byte(std::uint8_t byte);
    bool take_control(std::uint8_t control);
    bool take_repeat_value(std::uint8_t value, frame_store& frame);
    bool take_literal_value(std::uint8_t value, frame_store& frame);
    void put_pixel(std::uint8_t value, frame_store& frame);

    state state_ = state::header;
    std::uint8_t header_bytes_[ROW_PACKET_HEADER_SIZE - 1] = {};
    int header_got_ = 0;
    row_header header_;
    std::uint32_t pixel_count_ = 0;
    std::uint32_t pixels_left_ = 0;
    std::uint32_t run_left_ = 0; // repeat count, or literal values still to come
    std::uint32_t clipped_ = 0;
    std::uint16_t next_x_ = 0;
};

} // namespace boardtools
