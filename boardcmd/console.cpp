#include "boardcmd/console.h"

#include "boardcmd/hex_command.h"
#include "link/exchange.h"

#include <cerrno>
#include <cstring>

namespace {

constexpr const char* PROMPT = "Enter command (! to quit; start with * for hex cmd)\n";
constexpr int CTRL_Z = 0x1A;

char line_buffer[LINE_LENGTH + 1];

} // namespace

read_result read_line(std::FILE* in, char* line) {
    int taken = 0;
    while (taken < LINE_LENGTH) {
        const int c = std::getc(in);
        if (c == EOF)
            break;
        if (c == CTRL_Z) {
            // Left in the input, so that every later read ends there too.
            std::ungetc(c, in);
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
    return std::ferror(in) ? read_result::error : read_result::end;
}

int run_console(std::FILE* in) {
    for (;;) {
        std::fputs(PROMPT, stdout);
        const read_result got = read_line(in, line_buffer);
        if (got == read_result::end)
            return 0;
        if (got == read_result::error) {
            std::fprintf(stderr, "boardcmd: cannot read standard input: %s\n",
                         std::strerror(errno));
            return 1;
        }
        if (std::strchr(line_buffer, '!') != nullptr)
            return 0;
        if (line_buffer[0] == '*')
            send_hex_command(line_buffer);
        else
            send_command(line_buffer);
    }
}
