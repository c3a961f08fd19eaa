// bmpload: loads an 8-bit BMP picture into the board.
#include "bmpload/help.h"
#include "bmpload/loader.h"
#include "link/ring.h"
#include "link/tell.h"
#include "platform/arguments.h"
#include "platform/linux/signal_scope.h"
#include "platform/linux/standard_streams.h"
#include "platform/linux/terminal.h"
#include "platform/linux/window_loss.h"
#include "platform/linux/window_map.h"

#include <cstdio>
#include <cstdlib>

namespace {

char stdout_buffer[BUFSIZ];
boardtools::bmpload_state state;

} // namespace

// A failed window ends the run with one line and status 1, the terminal put
// back first. A window file cut short forgets what is written past its new
// end: that is told as the cut it is. Standard output is written out on the
// way, so that the echo already shown stays whole.
void boardtools::end_on_window_fault(const failure& failed) {
    const result<void> whole = check_window_cut();
    leave_key_mode();
    tell_window_failure("bmpload", whole ? failed : whole.error());
    std::exit(1);
}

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
        boardtools::write_version("bmpload", nullptr);
        return 0;
    }
    const boardtools::signal_scope signals;
    if (!signals.ok()) {
        boardtools::tell_failure("bmpload", signals.error().what(), nullptr, signals.error());
        return 1;
    }
    const int status = boardtools::run_bmpload(argc, argv, state);
    // A cut that left the window's first page raised no fault, and a board
    // may have been replaced between two looks: a last look.
    if (const boardtools::result<void> last = boardtools::last_look_at_window(); !last)
        boardtools::end_on_window_fault(last.error());
    return status;
}
