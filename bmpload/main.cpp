// bmpload: loads an 8-bit BMP picture into the board.
#include "bmpload/bmp_input.h"
#include "bmpload/loader.h"
#include "link/ring.h"
#include "link/window.h"
#include "platform/signal_scope.h"
#include "platform/standard_streams.h"
#include "platform/terminal.h"
#include "platform/window_map.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr const char* USAGE = "usage: bmpload FILE.BMP\n";

char stdout_buffer[BUFSIZ];

void print_help() {
    std::fputs(USAGE, stdout);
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
    open_standard_streams();
    // A program reading the echo sees each line as it is written.
    std::setvbuf(stdout, stdout_buffer, _IOLBF, sizeof stdout_buffer);
    if (argc < 2) {
        std::fputs(USAGE, stderr);
        return 1;
    }
    if (std::strcmp(argv[1], "--help") == 0) {
        print_help();
        return 0;
    }
    link_set_put_policy(put_policy::waiting, "bmpload");
    const int file = open_bmp(argv[1]);
    if (file == NO_FILE)
        return 1;
    const signal_scope signals("bmpload");
    // Only a picture that will be sent needs a board.
    window_attach(map_window_or_exit("bmpload"));
    const key_mode keys;
    load_picture(file);
    return 0;
}
