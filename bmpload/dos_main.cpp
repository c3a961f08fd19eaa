// BMPLOAD.COM: loads an 8-bit BMP picture into the board at segment C600.

#include "bmpload/loader.h"
#include "link/ring.h"
#include "link/tell.h"
#include "platform/arguments.h"
#include "platform/console.h"
#include "platform/dos/program.h"
#include "tools_version.h"

#include <new>

namespace boardtools {

namespace {

// The state holds the block of rows; built in zeroed memory at run time,
// it takes no room in the file, as an initialised one would.
alignas(bmpload_state) unsigned char state_memory[sizeof(bmpload_state)];

constexpr const char* HELP =
    "Loads an uncompressed 8-bit BMP picture into the board: its palette, then\n"
    "its rows. Esc during the rows ends them early; one more key puts the board\n"
    "back into text mode and turns the display on. Ctrl-C ends the program.\n"
    "BMP files with another header, bit count or compression, wider than 1024\n"
    "pixels, stored top-down, or cut short are refused with status 1.\n"
    "  --help, -h, /?  print this text and exit\n"
    "  --version       print the version and exit\n";

} // namespace

// ROM, or no memory at all, where the board should be: every write is lost.
void end_on_window_fault(const failure& failed) {
    tell_window_failure("bmpload", failed);
    exit_program(1);
}

int program_main(int argc, char** argv) {
    if (asks_for_help(argc, argv)) {
        write_text(stream::output, BMPLOAD_USAGE);
        write_text(stream::output, HELP);
        return 0;
    }
    if (asks_for_version(argc, argv)) {
        write_version("bmpload", TOOLS_RELEASE, TOOLS_NOTICE);
        return 0;
    }
    bmpload_state* const state = new (state_memory) bmpload_state;
    return run_bmpload(argc, argv, *state);
}

} // namespace boardtools
