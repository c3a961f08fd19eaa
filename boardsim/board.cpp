#include "boardsim/board.h"

#include "boardsim/text_command.h"

#include <cinttypes>

namespace boardtools {

namespace {

constexpr std::string_view END_OF_BINARY = LEAVE_BINARY;
// Enough of a bad line to recognise it by, without echoing a whole flood back.
constexpr std::size_t SHOWN_LINE_LENGTH = 64;
constexpr std::string_view CUT_MARK = "...";
constexpr std::size_t RAW_BYTES_PER_TRACE_LINE = 16;

std::string shown_line(std::string_view line) {
    if (line.size() <= SHOWN_LINE_LENGTH)
        return std::string(line);
    return std::string(line.substr(0, SHOWN_LINE_LENGTH)).append(CUT_MARK);
}

// A line made safe for a terminal: control and non-ASCII bytes as \xHH.
std::string printable(std::string_view text) {
    std::string shown;
    char escaped[5];
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
            shown += c;
        } else {
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            shown += escaped;
        }
    }
    return shown;
}

} // namespace

void board::feed(std::uint8_t byte) {
    ++bytes_;
    if (mode_ == board_mode::text)
        take_text(byte);
    else if (!in_packet_)
        take_between_packets(byte);
    else if (decoder_.take(byte, frame_))
        end_packet();
}

bool board::take_display_turned_on() {
    const bool turned_on = display_turned_on_;
    display_turned_on_ = false;
    return turned_on;
}

void board::take_text(std::uint8_t byte) {
    if (byte == '\n') {
        end_line();
        return;
    }
    if (skipping_line_)
        return;
    if (line_length_ == line_.size()) {
        // Too long even if its last byte is the "\r" of a "\r\n".
        answer_error("line too long", std::string_view(line_.data(), line_length_));
        skipping_line_ = true;
        return;
    }
    line_[line_length_++] = static_cast<char>(byte);
}

void board::end_line() {
    std::size_t length = line_length_;
    line_length_ = 0;
    if (skipping_line_) {
        skipping_line_ = false;
        return;
    }
    if (length > 0 && line_[length - 1] == '\r')
        --length;
    const std::string_view line(line_.data(), length);
    if (length > MAX_LINE)
        answer_error("line too long", line);
    else
        run_line(line);
}

void board::run_line(std::string_view line) {
    const text_command command = parse_command(line);
    std::string answer;
    switch (command.kind) {
    case command_kind::lut:
        palette_[command.index] = {static_cast<std::uint8_t>(command.red),
                                   static_cast<std::uint8_t>(command.green),
                                   static_cast<std::uint8_t>(command.blue)};
        break;
    case command_kind::display:
        display_on_ = command.display_on;
        display_turned_on_ = display_turned_on_ || command.display_on;
        break;
    case command_kind::binary_mode:
        mode_ = board_mode::binary;
        held_ = 0;
        break;
    case command_kind::text_mode:
    case command_kind::empty:
        break;
    case command_kind::status: {
        char status[128];
        std::snprintf(status, sizeof status,
                      "ST mode=%s display=%s rows=%" PRIu64 " bytes=%" PRIu64 " dropped=%" PRIu64
                      " outside=%" PRIu64 "\n",
                      mode_ == board_mode::text ? "text" : "binary", display_on_ ? "on" : "off",
                      rows_, bytes_, dropped_answers(), outside_rows_);
        answer = status;
        out_.push(answer);
        break;
    }
    case command_kind::invalid:
        answer_error(command.reason, line);
        return;
    }
    if (trace_ != nullptr)
        trace_line(line, answer);
}

void board::answer_error(const char* reason, std::string_view line) {
    const std::string answer = std::string("ERR ") + reason + ": " + shown_line(line) + "\n";
    err_.push(answer);
    if (trace_ != nullptr)
        trace_line(line, answer);
}

void board::take_between_packets(std::uint8_t byte) {
    if (byte == static_cast<std::uint8_t>(END_OF_BINARY[held_])) {
        if (++held_ < END_OF_BINARY.size())
            return;
        held_ = 0;
        mode_ = board_mode::text;
        if (trace_ != nullptr) {
            flush_trace();
            std::fprintf(trace_, "boardsim: CA ends binary mode\n");
        }
        return;
    }
    release_held();
    if (byte == static_cast<std::uint8_t>(END_OF_BINARY[0])) {
        held_ = 1;
    } else if (byte == ROW_PACKET_TAG) {
        in_packet_ = true;
        outside_before_packet_ = frame_.outside();
        decoder_.start();
    } else {
        echo_raw(byte);
    }
}

// The held start of "CA\n" was raw data after all.
void board::release_held() {
    for (std::size_t i = 0; i < held_; ++i)
        echo_raw(static_cast<std::uint8_t>(END_OF_BINARY[i]));
    held_ = 0;
}

void board::echo_raw(std::uint8_t byte) {
    const char c = static_cast<char>(byte);
    out_.push(std::string_view(&c, 1));
    if (trace_ == nullptr)
        return;
    raw_traced_ += c;
    if (raw_traced_.size() == RAW_BYTES_PER_TRACE_LINE)
        flush_trace();
}

void board::end_packet() {
    in_packet_ = false;
    ++rows_;
    clipped_ += decoder_.clipped();
    if (frame_.outside() != outside_before_packet_)
        ++outside_rows_;
    if (trace_ == nullptr)
        return;
    flush_trace();
    const row_header& header = decoder_.header();
    std::fprintf(trace_, "boardsim: row y=%u x=%u..%u pixels=%" PRIu32 " clipped=%" PRIu32 "\n",
                 header.y, header.first_x, header.last_x, decoder_.pixel_count(),
                 decoder_.clipped());
}

void board::flush_trace() {
    if (trace_ == nullptr || raw_traced_.empty())
        return;
    std::fprintf(trace_, "boardsim: raw");
    for (char c : raw_traced_)
        std::fprintf(trace_, " %02x", static_cast<unsigned char>(c));
    std::fprintf(trace_, "\n");
    raw_traced_.clear();
}

void board::trace_line(std::string_view line, const std::string& answer) {
    flush_trace();
    std::fprintf(trace_, "boardsim: text \"%s\"", printable(shown_line(line)).c_str());
    if (!answer.empty())
        std::fprintf(trace_, " -> %s", printable(answer.substr(0, answer.size() - 1)).c_str());
    std::fprintf(trace_, "\n");
}

} // namespace boardtools
