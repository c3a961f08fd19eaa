// The board as the PC sees it through the command ring: fed command bytes one
// at a time, it keeps the palette, the display flag, the mode, its counters and
// the frame store, and queues its answers for the two reply rings. It needs no
// window, so tests can drive it directly; any byte sequence keeps it in bounds.
//
// Text mode takes lines ending in "\n" (a "\r" before it is dropped) of at
// most MAX_LINE characters. Binary mode, between packets, takes 0xD9 as the
// start of a row packet and "CA\n" as its end; a "C" or "CA" is held until
// the next byte shows whether "CA\n" is complete, and held bytes that turn
// out not to be "CA\n" are echoed as raw data, like every other byte there.
#pragma once

#include "boardsim/answer_queue.h"
#include "boardsim/frame_store.h"
#include "boardsim/row_decoder.h"
#include "ground/wire.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace boardtools {

constexpr std::size_t MAX_LINE = 255;

enum class board_mode { text, binary };

struct palette_entry {
    std::uint8_t red = 0; // each component 0..15
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
};

class board {
  public:
    void feed(std::uint8_t byte);
    void feed(const std::uint8_t* bytes, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i)
            feed(bytes[i]);
    }

    answer_queue& output() { return out_; }
    answer_queue& errors() { return err_; }

    board_mode mode() const { return mode_; }
    bool display_on() const { return display_on_; }
    // True once after each "DI 1": the moment to show the picture.
    bool take_display_turned_on();
    const palette_entry& lut(int index) const { return palette_[index]; }
    const frame_store& frame() const { return frame_; }
    void allocate_frame() { frame_.allocate_all(); }

    std::uint64_t rows() const { return rows_; }
    std::uint64_t bytes() const { return bytes_; }
    std::uint64_t dropped_answers() const { return out_.dropped() + err_.dropped(); }
    std::uint64_t clipped_pixels() const { return clipped_; }
    std::uint64_t outside_pixels() const { return frame_.outside(); }
    // Completed row packets with at least one pixel outside the frame.
    std::uint64_t outside_rows() const { return outside_rows_; }

    // Decoded traffic goes to trace, one line per command or packet; nullptr
    // (the default) keeps it silent.
    void set_trace(std::FILE* trace) { trace_ = trace; }
    // Writes out the raw bytes collected for the trace so far.
    void flush_trace();

  private:
    void take_text(std::uint8_t byte);
    void end_line();
    void run_line(std::string_view line);
    void answer_error(const char* reason, std::string_view line);
    void take_between_packets(std::uint8_t byte);
    void release_held();
    void echo_raw(std::uint8_t byte);
    void end_packet();
    void trace_line(std::string_view line, const std::string& answer);

    board_mode mode_ = board_mode::text;
    bool display_on_ = true;
    bool display_turned_on_ = false;
    std::array<palette_entry, LUT_ENTRIES> palette_{};

    // One line and a "\r" that may end it.
    std::array<char, MAX_LINE + 1> line_{};
    std::size_t line_length_ = 0;
    bool skipping_line_ = false;

    std::size_t held_ = 0; // bytes of "CA\n" seen between packets so far
    bool in_packet_ = false;
    row_decoder decoder_;
    frame_store frame_;

    answer_queue out_;
    answer_queue err_;
    std::uint64_t rows_ = 0;
    std::uint64_t bytes_ = 0;
    std::uint64_t clipped_ = 0;
    std::uint64_t outside_rows_ = 0;
    std::uint64_t outside_before_packet_ = 0; // the frame's outside count when the packet began

    std::FILE* trace_ = nullptr;
    std::string raw_traced_;
};

} // namespace boardtools
