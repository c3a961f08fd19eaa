// SCREEN FILE: writes the text screen (80 x 25 characters at B800:0000) to
// FILE, one line per row, ended by "\n", trailing blanks dropped.

#include "platform/console.h"
#include "platform/dos/dos_calls.h"
#include "platform/dos/program.h"
#include "tests/dos/board_state.h"

namespace boardtools {

namespace {

constexpr std::uint16_t TEXT_SCREEN = 0xB800;
constexpr std::uint16_t COLUMNS = 80;
constexpr std::uint16_t ROWS = 25;

} // namespace

int program_main(int argc, char** argv) {
    if (argc < 2) {
        write_text(stream::error, "usage: SCREEN FILE\n");
        return 1;
    }
    dos::result file = dos::create(argv[1]);
    if (file.failed) {
        write_text(stream::error, "screen: cannot create the file\n");
        return 1;
    }
    static char line[COLUMNS + 1];
    set_far_segment(TEXT_SCREEN);
    for (std::uint16_t row = 0; row < ROWS; ++row) {
        std::uint16_t length = 0;
        for (std::uint16_t column = 0; column < COLUMNS; ++column) {
            // Each cell is a character byte and an attribute byte.
            line[column] = static_cast<char>(far_read((row * COLUMNS + column) * 2));
            if (line[column] != ' ' && line[column] != '\0') {
                length = column + 1;
            }
        }
        line[length] = '\n';
        dos::write(file.ax, line, length + 1);
    }
    dos::close(file.ax);
    return 0;
}

} // namespace boardtools
