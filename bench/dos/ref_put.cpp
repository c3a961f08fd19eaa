// REFPUT FILE: the reference of the DOS benchmark. Puts the bytes of FILE
// into the command ring with exactly the accesses of bmpload's waiting put
// (read cmd_head, store the slot, read cmd_head and cmd_tail until there is
// room, write cmd_head) and nothing else between them: eight instructions a
// byte. The file is read in blocks between the puts.
#include "ground/window_layout.h"
#include "platform/console.h"
#include "platform/dos/dos_calls.h"
#include "platform/dos/program.h"

#include <cstdint>

namespace boardtools {

namespace {

// Small, so that zeroing it at the start (the BSS) costs next to nothing.
constexpr std::uint16_t BLOCK = 2048;

std::uint8_t block[BLOCK];

// ES is the window's segment for the store (MOVSB writes through ES:DI).
void put_block(const std::uint8_t* bytes, std::uint16_t count) {
    asm volatile("pushw %%es\n\t"
                 "pushw %%fs\n\t"
                 "popw %%es\n\t"
                 "1:\n\t"
                 "movzbw %%fs:%c[head], %%di\n\t"
                 "movsb\n\t"
                 "2:\n\t"
                 "movb %%fs:%c[head], %%al\n\t"
                 "incb %%al\n\t"
                 "cmpb %%fs:%c[tail], %%al\n\t"
                 "je 2b\n\t"
                 "movb %%al, %%fs:%c[head]\n\t"
                 "loop 1b\n\t"
                 "popw %%es"
                 : "+S"(bytes), "+c"(count)
                 : [head] "i"(CMD_HEAD), [tail] "i"(CMD_TAIL)
                 : "eax", "edi", "memory", "cc");
}

} // namespace

int program_main(int argc, char** argv) {
    const dos::result file = argc > 1 ? dos::open_read(argv[1]) : dos::result{0, true};
    if (file.failed) {
        write_text(stream::error, "refput: cannot open the file\n");
        return 1;
    }
    for (;;) {
        const dos::result got = dos::read(file.ax, block, BLOCK);
        if (got.failed || got.ax == 0)
            break;
        put_block(block, got.ax);
    }
    dos::close(file.ax);
    return 0;
}

} // namespace boardtools
