// The text-mode command lines the board understands, parsed from one line
// without its line end. Numbers are decimal; fields are separated by exactly
// the single spaces and commas that the tools write.
#pragma once

#include <cstdint>
#include <string_view>

namespace boardtools {

enum class command_kind {
    lut,         // LUT i r,g,b: palette entry i becomes r,g,b
    display,     // DI 0 / DI 1
    binary_mode, // CX
    text_mode,   // CA: already in text mode, nothing to do
    empty,       // an empty line: Enter alone, nothing to do
    status,      // ST
    invalid,     // anything else; reason says what is wrong
};

struct text_command {
    command_kind kind = command_kind::invalid;
    int index = 0;
    int red = 0;
    int green = 0;
    int blue = 0;
    bool display_on = false;
    const char* reason = ""; // for invalid: a short text such as "unknown command"
};

text_command parse_command(std::string_view line);

} // namespace boardtools
