#include "boardsim/text_command.h"

#include "ground/wire.h"

namespace boardtools {

namespace {

constexpr int MAX_PALETTE_INDEX = LUT_ENTRIES - 1;
constexpr int MAX_COMPONENT = LUT_COMPONENT_MAX;

// Reads a decimal number of at most max from the front of text; false when
// there is no digit or the number is too big.
bool take_number(std::string_view& text, int max, int& value) {
    if (text.empty() || text.front() < '0' || text.front() > '9')
        return false;
    value = 0;
    while (!text.empty() && text.front() >= '0' && text.front() <= '9') {
        value = value * 10 + (text.front() - '0');
        if (value > max)
            return false;
        text.remove_prefix(1);
    }
    return true;
}

bool take_char(std::string_view& text, char c) {
    if (text.empty() || text.front() != c)
        return false;
    text.remove_prefix(1);
    return true;
}

text_command invalid(const char* reason) {
    text_command command;
    command.reason = reason;
    return command;
}

text_command simple(command_kind kind) {
    text_command command;
    command.kind = kind;
    return command;
}

text_command parse_lut(std::string_view args) {
    text_command command;
    const bool ok = take_number(args, MAX_PALETTE_INDEX, command.index) && take_char(args, ' ') &&
                    take_number(args, MAX_COMPONENT, command.red) && take_char(args, ',') &&
                    take_number(args, MAX_COMPONENT, command.green) && take_char(args, ',') &&
                    take_number(args, MAX_COMPONENT, command.blue) && args.empty();
    if (!ok)
        return invalid("bad LUT");
    command.kind = command_kind::lut;
    return command;
}

text_command parse_display(std::string_view args) {
    if (args != "0" && args != "1")
        return invalid("bad DI");
    text_command command;
    command.kind = command_kind::display;
    command.display_on = args == "1";
    return command;
}

} // namespace

text_command parse_command(std::string_view line) {
    if (line.empty())
        return simple(command_kind::empty);
    const auto space = line.find(' ');
    const std::string_view word = line.substr(0, space);
    const bool has_args = space != std::string_view::npos;
    const std::string_view args = has_args ? line.substr(space + 1) : std::string_view{};
    if (word == "LUT")
        return has_args ? parse_lut(args) : invalid("bad LUT");
    if (word == "DI")
        return has_args ? parse_display(args) : invalid("bad DI");
    if (word == "CX")
        return has_args ? invalid("bad CX") : simple(command_kind::binary_mode);
    if (word == "CA")
        return has_args ? invalid("bad CA") : simple(command_kind::text_mode);
    if (word == "ST")
        return has_args ? invalid("bad ST") : simple(command_kind::status);
    return invalid("unknown command");
}

} // namespace boardtools
