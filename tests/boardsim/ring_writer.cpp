// A PC side for tests: puts the bytes that its arguments spell in hexadecimal
// (two digits a byte) into the command ring of the window that BOARD_WINDOW
// names, with the waiting put, and ends as soon as the last one is in.
#include "link/ring.h"
#include "link/tell.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int digit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

// A put that the window fails ends the writer as it ends bmpload.
void boardtools::end_on_window_fault(const failure& failed) {
    tell_window_failure("ring_writer", failed);
    std::exit(1);
}

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        for (const char* c = argv[i]; *c != '\0'; c += 2)
            if (digit(c[0]) < 0 || digit(c[1]) < 0) {
                std::fprintf(stderr, "ring_writer: not hex pairs: %s\n", argv[i]);
                return 2;
            }
    }
    const auto reached = boardtools::reach_window("ring_writer");
    if (!reached) {
        boardtools::tell_window_failure("ring_writer", reached.error());
        return 1;
    }
    boardtools::pc_link link(reached.value(), boardtools::put_policy::waiting, "ring_writer");
    for (int i = 1; i < argc; ++i)
        for (const char* c = argv[i]; *c != '\0'; c += 2)
            boardtools::link_put_byte(link,
                                      static_cast<std::uint8_t>(digit(c[0]) * 16 + digit(c[1])));
    return 0;
}
