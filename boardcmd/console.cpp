#include "boardcmd/console.h"

#include "boardcmd/hex_command.h"
#include "link/exchange.h"
#include "link/tell.h"

namespace boardtools {

namespace {

constexpr const char* PROMPT = "Enter command (! to quit; start with * for hex cmd)\n";
constexpr int CTRL_Z = 0x1A;

bool holds(const char* line, char c) {
    for (; *line != '\0'; ++line)
        if (*line == c)
            return true;
    return false;
}

} // namespace

read_result line_reader::read_line(char* line) {
    int taken = 0;
    bool failed = false;
    while (taken < LINE_LENGTH && !ended_) {
        const int c = in_.read_byte();
        if (c == INPUT_END)
            break;
        if (c == INPUT_ERROR) {
            failed = true;
            break;
        }
        if (c == CTRL_Z) {
            ended_ = true;
            break;
        }
        if (c == '\r')
            continue;
        line[taken++] = static_cast<char>(c);
        if (c == '\n')
            break;
    }
    line[taken] = '\0';
    if (taken > 0)
        return read_result::line;
    return failed ? read_result::error : read_result::end;
}

int run_console(input_source& in, pc_link& link) {
    char line[LINE_LENGTH + 1];
    line_reader lines(in);
    for (;;) {
        write_text(stream::output, PROMPT);
        const read_result got = lines.read_line(line);
        if (got == read_result::end)
            return 0;
        if (got == read_result::error) {
            tell_failure("boardcmd", "cannot read", "standard input", in.read_failure());
            return 1;
        }
        if (holds(line, '!'))
            return 0;
        if (line[0] == '*')
            send_hex_command(link, line);
        else
            send_command(link, line);
    }
}

int run_boardcmd() {
    const result<window_bytes> reached = reach_window("boardcmd");
    if (!reached) {
        tell_window_failure("boardcmd", reached.error());
        return 1;
    }
    pc_link link(reached.value(), put_policy::immediate, "boardcmd");
    const int status = run_console(standard_input(), link);
    return finish_echo("boardcmd") ? status : 1;
}

} // namespace boardtools
