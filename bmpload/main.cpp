// bmpload: loads an 8-bit BMP picture into the board.
#include "bmpload/loader.h"
#include "platform/arguments.h"
#include "platform/linux/signal_scope.h"
#include "platform/linux/standard_streams.h"
#include "platform/linux/window_loss.h"
#include "tools_version.h"

#include <cstdio>

namespace {

char stdout_buffer[BUFSIZ];
boardtools::bmpload_state state;

void print_help() {
    std::fputs(boardtools::BMPLOAD_USAGE, stdout);
    std::fputs("Loads an uncompressed 8-bit BMP picture into the board: its palette, then\n"
               "its rows. Esc during the rows ends them early; one more key puts the board\n"
               "back into text mode and turns the display on.\n"
               "BMP files with another header, bit count or compression, wider than 1024\n"
               "pixels, stored top-down, or cut short are refused with status 1\n"
               "(man bmpload tells how to convert them).\n"
               "BOARD_WINDOW names the window (default: the per-user simulated one;\n"
               "/dev/mem: the real board). Without a board:\n"
               "  boardsim -- bmpload FILE.BMP\n"
               "  --help, -h   print this text and exit\n"
               "  --version    print the version and exit\n",
               stdout);
}

} // namespace

int main(int argc, char** argv) {
    if (!boardtools::open_standard_streams())
        return 1;
    // A program reading the echo sees each line as it is written.
    std::setvbuf(stdout, stdout_buffer, _IOLBF, sizeof stdout_buffer);
    if (boardtools::asks_for_help(argc, argv)) {
        print_help();
        return 0;
    }
    if (boardtools::asks_for_version(argc, argv)) {
        std::printf("bmpload %s\n%s", TOOLS_RELEASE, TOOLS_NOTICE);
        return 0;
    }
    const boardtools::signal_scope signals;
    if (!signals.ok()) {
        std::fprintf(stderr, "bmpload: %s: %s\n", signals.error().what, signals.error().why);
        return 1;
    }
    const int status = boardtools::run_bmpload(argc, argv, state);
    // A cut that left the window's first page raised no fault, and a board
    // may have been replaced between two looks: a last look.
    boardtools::last_look_at_window();
    return status;
}
