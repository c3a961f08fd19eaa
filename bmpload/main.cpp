// bmpload: loads an 8-bit BMP picture into the board.
#include "bmpload/loader.h"

#include <cstdio>
#include <cstring>

namespace {

char stdout_buffer[BUFSIZ];
boardtools::bmpload_state state;

void print_help() {
    std::fputs(boardtools::BMPLOAD_USAGE, stdout);
    std::fputs("Loads an uncompressed 8-bit BMP picture into the board: its palette, then\n"
               "its rows. Esc during the rows ends them early; one more key puts the board\n"
               "back into text mode and turns the display on.\n"
               "BMP files with another header, bit count or compression, wider than 1024\n"
               "pixels, stored top-down, or cut short are refused with status 1.\n"
               "BOARD_WINDOW names the window (default: the per-user simulated one;\n"
               "/dev/mem: the real board).\n",
               stdout);
}

} // namespace

int main(int argc, char** argv) {
    // A program reading the echo sees each line as it is written.
    std::setvbuf(stdout, stdout_buffer, _IOLBF, sizeof stdout_buffer);
    if (argc >= 2 && std::strcmp(argv[1], "--help") == 0) {
        print_help();
        return 0;
    }
    return boardtools::run_bmpload(argc, argv, state);
}
