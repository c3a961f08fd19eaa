// BMPLOAD.COM: loads an 8-bit BMP picture into the board at its segment.

#include "bmpload/help.h"
#include "bmpload/loader.h"
#include "link/ring.h"
#include "link/tell.h"
#include "platform/arguments.h"
#include "platform/console.h"
#include "platform/dos/program.h"

#include <new>

namespace boardtools {

namespace {

// The state holds the block of rows; built in zeroed memory at run time,
// it takes no room in the file, as an initialised one would.
alignas(bmpload_state) unsigned char state_memory[sizeof(bmpload_state)];

} // namespace

// ROM, or no memory at all, where the board should be: every write is lost.
void end_on_window_fault(const failure& failed) {
    tell_window_failure("bmpload", failed);
    exit_program(1);
}

int program_main(int argc, char** argv) {
    if (asks_for_help(argc, argv)) {
        write_bmpload_help({.ending = " Ctrl-C ends the program."});
        return 0;
    }
    if (asks_for_version(argc, argv)) {
        write_version("bmpload", build_note());
        return 0;
    }
    bmpload_state* const state = new (state_memory) bmpload_state;
    return run_bmpload(argc, argv, *state);
}

} // namespace boardtools
