#include "boardsim/row_decoder.h"

#include "ground/little_endian.h"

#include <algorithm>

namespace boardtools {

namespace {

// The header's fields as they follow the tag.
constexpr int HEADER_FIELD_BYTES = ROW_PACKET_HEADER_SIZE - 1;
constexpr std::uint32_t COLUMNS = 65536;

} // namespace

void row_decoder::start() {
    state_ = state::header;
    header_got_ = 0;
    header_ = row_header{};
    pixel_count_ = pixels_left_ = run_left_ = clipped_ = 0;
}

bool row_decoder::take(std::uint8_t byte, frame_store& frame) {
    switch (state_) {
    case state::header:
        return take_header_byte(byte);
    case state::control:
        return take_control(byte);
    case state::repeat_value:
        return take_repeat_value(byte, frame);
    case state::literal:
        return take_literal_value(byte, frame);
    }
    return true;
}

bool row_decoder::take_header_byte(std::uint8_t byte) {
    header_bytes_[header_got_++] = byte;
    if (header_got_ < HEADER_FIELD_BYTES)
        return false;
    header_.y = read_le<std::uint16_t>(header_bytes_ + Y_FIELD - 1);
    header_.first_x = read_le<std::uint16_t>(header_bytes_ + FIRST_X_FIELD - 1);
    header_.last_x = read_le<std::uint16_t>(header_bytes_ + LAST_X_FIELD - 1);
    pixel_count_ = static_cast<std::uint16_t>(header_.last_x - header_.first_x + 1);
    pixels_left_ = pixel_count_;
    next_x_ = header_.first_x;
    state_ = state::control;
    return pixels_left_ == 0;
}

bool row_decoder::take_control(std::uint8_t control) {
    if (control < FIRST_LITERAL_CONTROL) {
        run_left_ = control + 1u;
        state_ = state::repeat_value;
    } else {
        run_left_ = control - (FIRST_LITERAL_CONTROL - 1u);
        state_ = state::literal;
    }
    return false;
}

// The run goes into the frame at once; its columns count modulo 65536, so a
// run that passes column 65535 goes on at column 0.
bool row_decoder::take_repeat_value(std::uint8_t value, frame_store& frame) {
    const std::uint32_t count = std::min(run_left_, pixels_left_);
    const std::uint32_t before_wrap = std::min(count, COLUMNS - next_x_);
    frame.put_run(next_x_, header_.y, value, static_cast<int>(before_wrap));
    if (count > before_wrap)
        frame.put_run(0, header_.y, value, static_cast<int>(count - before_wrap));
    next_x_ = static_cast<std::uint16_t>(next_x_ + count);
    pixels_left_ -= count;
    clipped_ += run_left_ - count;
    run_left_ = 0;
    state_ = state::control;
    return pixels_left_ == 0;
}

bool row_decoder::take_literal_value(std::uint8_t value, frame_store& frame) {
    if (pixels_left_ > 0)
        put_pixel(value, frame);
    else
        ++clipped_;
    if (--run_left_ > 0)
        return false;
    state_ = state::control;
    return pixels_left_ == 0;
}

void row_decoder::put_pixel(std::uint8_t value, frame_store& frame) {
    frame.put(next_x_++, header_.y, value);
    --pixels_left_;
}

} // namespace boardtools
