// bmpload: loads an 8-bit BMP picture into the board.
#include "bmpload/help.h"
#include "bmpload/loader.h"
#include "platform/arguments.h"
#include "platform/linux/signal_scope.h"
#include "platform/linux/standard_streams.h"
#include "platform/linux/window_loss.h"
#include "platform/linux/window_map.h"
#include "tools_version.h"

#include <cstdio>

namespace {

char stdout_buffer[BUFSIZ];
boardtools::bmpload_state state;

} // namespace

int main(int argc, char** argv) {
    if (!boardtools::open_standard_streams())
        return 1;
    // A program reading the echo sees each line as it is written.
    std::setvbuf(stdout, stdout_buffer, _IOLBF, sizeof stdout_buffer);
    if (boardtools::asks_for_help(argc, argv)) {
        boardtools::write_bmpload_help({.converting = "\n(man bmpload tells how to convert them)",
                                        .window = boardtools::WINDOW_CHOICE_HELP,
                                        .without_board = " Without a board:\n"
                                                         "  boardsim -- bmpload FILE.BMP\n"});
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
