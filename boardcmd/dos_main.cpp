// BOARDCMD.COM: an interactive console for the board at segment C600.

#include "boardcmd/console.h"
#include "link/ring.h"
#include "link/tell.h"
#include "platform/arguments.h"
#include "platform/console.h"
#include "platform/dos/program.h"
#include "tools_version.h"

namespace boardtools {

namespace {

constexpr const char* HELP =
    "usage: boardcmd\n"
    "Reads command lines from standard input and sends each to the board:\n"
    "  a line holding \"!\" quits;\n"
    "  a line starting with \"*\" sends its hexadecimal digits as raw bytes;\n"
    "  any other line is sent as a text command.\n"
    "The board's answers are shown after each line behind \"Out: \" and \"Err: \".\n"
    "  --help, -h, /?  print this text and exit\n"
    "  --version       print the version and exit\n";

} // namespace

// ROM, or no memory at all, where the board should be: every write is lost.
void end_on_window_fault(const failure& failed) {
    tell_window_failure("boardcmd", failed);
    exit_program(1);
}

int program_main(int argc, char** argv) {
    if (asks_for_help(argc, argv)) {
        write_text(stream::output, HELP);
        return 0;
    }
    if (asks_for_version(argc, argv)) {
        write_version("boardcmd", TOOLS_RELEASE, TOOLS_NOTICE);
        return 0;
    }
    return run_boardcmd();
}

} // namespace boardtools
