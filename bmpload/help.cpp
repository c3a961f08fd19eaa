/*
 * Puts bmpload's help together from fixed text and a platform's notes, and writes it piece by
 * piece.
 */
#include "bmpload/help.h"

#include "bmpload/loader.h"
#include "platform/arguments.h"
#include "platform/console.h"

namespace boardtools {

void write_bmpload_help(const bmpload_help_notes& notes) {
    // The order makes the sentences: converting runs on from the piece before it and the full stop
    // follows separately, so an empty note still leaves a finished sentence.
    const char* const parts[] = {
        BMPLOAD_USAGE,
        "Loads an uncompressed 8-bit BMP picture into the board: its palette, then\n"
        "its rows. Esc during the rows ends them early; one more key puts the board\n"
        "back into text mode and turns the display on.",
        notes.ending,
        "\nBMP files with another header, bit count or compression, wider than 1024\n"
        "pixels, stored top-down, or cut short are refused with status 1",
        notes.converting,
        ".\n",
        notes.window,
        notes.without_board,
        HELP_OPTIONS,
    };
    for (const char* part : parts)
        write_text(stream::output, part);
}

} // namespace boardtools
