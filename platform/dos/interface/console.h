// Standard output and the error stream as text streams, and standard input
// byte by byte. Standard output is buffered and written out at each "\n",
// when its buffer is full, before standard input is read and at exit; the
// error stream is written at once. On DOS each "\n" goes out as CR LF.
#pragma once

#include <cstddef>
#include <string_view>

namespace boardtools {

enum class stream { output, error };

void write_bytes(stream s, const char* bytes, std::size_t count);
void write_text(stream s, std::string_view text);
void write_char(stream s, char c);

// Writes out what standard output holds.
void flush_output();

// What read_input_byte returns at the end of standard input and on a read error.
constexpr int INPUT_END = -1;
constexpr int INPUT_ERROR = -2;

// The next byte of standard input, 0 to 255, or INPUT_END / INPUT_ERROR.
int read_input_byte();

} // namespace boardtools
