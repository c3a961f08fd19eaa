#include "boardcmd/help.h"

#include "platform/arguments.h"
#include "platform/console.h"

namespace boardtools {

void write_boardcmd_help(const boardcmd_help_notes& notes) {
    const char* const parts[] = {
        "usage: boardcmd\n"
        "Reads command lines from standard input and sends each to the board:\n"
        "  a line holding \"!\" quits;\n"
        "  a line starting with \"*\" sends its hexadecimal digits as raw bytes;\n"
        "  any other line is sent as a text command.\n"
        "The board's answers are shown after each line behind \"Out: \" and \"Err: \".\n",
        notes.window,
        notes.without_board,
        HELP_OPTIONS,
    };
    for (const char* part : parts)
        write_text(stream::output, part);
}

} // namespace boardtools
