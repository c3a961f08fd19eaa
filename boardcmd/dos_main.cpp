// BOARDCMD.COM: an interactive console for the board at its segment.

#include "boardcmd/console.h"
#include "boardcmd/help.h"
#include "link/ring.h"
#include "link/tell.h"
#include "platform/arguments.h"
#include "platform/console.h"
#include "platform/dos/program.h"

namespace boardtools {

// ROM, or no memory at all, where the board should be: every write is lost.
void end_on_window_fault(const failure& failed) {
    tell_window_failure("boardcmd", failed);
    exit_program(1);
}

int program_main(int argc, char** argv) {
    if (asks_for_help(argc, argv)) {
        write_boardcmd_help({});
        return 0;
    }
    if (asks_for_version(argc, argv)) {
        write_version("boardcmd", build_note());
        return 0;
    }
    return run_boardcmd();
}

} // namespace boardtools
