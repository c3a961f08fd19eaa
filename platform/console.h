// The console's streams. Standard output is buffered and written out at each
// "\n", when its buffer is full and before standard input is read; the error
// stream is written at once.
#pragma once

#include "ground/result.h"

#include <cstddef>
#include <string_view>

namespace boardtools {

enum class stream { output, error };

void write_bytes(stream to, const char* bytes, std::size_t count);
void write_text(stream to, std::string_view text);
void write_char(stream to, char c);

// Writes out standard output. A failure when anything written to it was
// lost (a full disk, a terminal gone): the first write that failed.
[[nodiscard]] result<void> finish_output();

constexpr int INPUT_END = -1;
constexpr int INPUT_ERROR = -2;

// Bytes of a text stream, one at a time.
class input_source {
  public:
    // The next byte, 0 to 255; INPUT_END at the end, INPUT_ERROR when the read failed.
    virtual int read_byte() = 0;
    // Why the last read failed.
    virtual failure read_failure() = 0;

  protected:
    ~input_source() = default;
};

// The program's standard input.
input_source& standard_input();

} // namespace boardtools
