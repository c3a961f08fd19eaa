// Standard output and the error stream in text mode over DOS handles 1 and 2:
// each "\n" goes out as CR LF. Standard output collects whole lines in a
// buffer; the error stream is written at once. Standard input is read from
// handle 0, standard output written out first: from the console a line at a
// time, from a file byte by byte.

#include "platform/console.h"
#include "platform/dos/dos_calls.h"
#include "platform/dos/program.h"

#include <cstdint>

namespace boardtools {

namespace {

constexpr std::size_t OUTPUT_BUFFER_SIZE = 256;
// A read of the console this long is DOS's own line input (Backspace, F3,
// ended by Enter as CR LF); a read of one byte would give the keys raw.
constexpr std::uint16_t CONSOLE_READ_SIZE = 128;
constexpr char LINE_END[] = {'\r', '\n'};

struct output_buffer {
    char bytes[OUTPUT_BUFFER_SIZE];
    std::size_t used;
};

output_buffer output;
// Why a write of standard output first lost bytes, once one did.
result<void> output_kept;

void put_output(char c) {
    output.bytes[output.used++] = c;
}

void write_output(const char* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        // A line end takes two bytes: make room for both.
        if (output.used + sizeof LINE_END > OUTPUT_BUFFER_SIZE) {
            flush_output();
        }
        if (bytes[i] == '\n') {
            put_output(LINE_END[0]);
            put_output(LINE_END[1]);
            flush_output();
        } else {
            put_output(bytes[i]);
        }
    }
}

// Writes each stretch between line ends as it is, each "\n" as CR LF.
void write_error(const char* bytes, std::size_t count) {
    std::size_t start = 0;
    for (std::size_t i = 0; i <= count; ++i) {
        if (i == count || bytes[i] == '\n') {
            if (i > start) {
                dos::write(dos::STDERR, bytes + start, static_cast<std::uint16_t>(i - start));
            }
            if (i < count) {
                dos::write(dos::STDERR, LINE_END, sizeof LINE_END);
            }
            start = i + 1;
        }
    }
}

class dos_input final : public input_source {
  public:
    int read_byte() override {
        if (next_ == held_ && !read_more()) {
            return failed_ ? INPUT_ERROR : INPUT_END;
        }
        return bytes_[next_++];
    }
    failure read_failure() override { return {"read", error_}; }

  private:
    // A file is read a byte at a time, so that nothing of it is taken
    // before it is needed; the console a line at a time.
    bool read_more() {
        flush_output();
        const std::uint16_t size = dos::is_device(dos::STDIN) ? CONSOLE_READ_SIZE : 1;
        const dos::result r = dos::read(dos::STDIN, bytes_, size);
        failed_ = r.failed;
        if (r.failed) {
            error_ = r.ax;
        }
        next_ = 0;
        held_ = r.failed ? 0 : r.ax;
        return held_ > 0;
    }

    std::uint8_t bytes_[CONSOLE_READ_SIZE];
    std::uint16_t next_ = 0;
    std::uint16_t held_ = 0;
    std::uint16_t error_ = 0;
    bool failed_ = false;
};

} // namespace

// DOS tells of a full disk by writing fewer bytes than asked, of anything
// else by an error code.
void flush_output() {
    if (output.used > 0) {
        const dos::result r =
            dos::write(dos::STDOUT, output.bytes, static_cast<std::uint16_t>(output.used));
        if (output_kept && (r.failed || r.ax != output.used)) {
            output_kept = r.failed ? failure{"write", r.ax} : failure{"write", cause::disk_full};
        }
        output.used = 0;
    }
}

result<void> finish_output() {
    flush_output();
    return output_kept;
}

void write_bytes(stream s, const char* bytes, std::size_t count) {
    if (s == stream::output) {
        write_output(bytes, count);
    } else {
        write_error(bytes, count);
    }
}

void write_text(stream s, std::string_view text) {
    write_bytes(s, text.data(), text.size());
}

void write_char(stream s, char c) {
    write_bytes(s, &c, 1);
}

input_source& standard_input() {
    static dos_input input;
    return input;
}

} // namespace boardtools
