// bmpload's --help: one text for every platform, with what only one platform
// has filled in by its main.
#pragma once

namespace boardtools {

// What a platform adds to bmpload's --help; "" where it has nothing to add.
struct bmpload_help_notes {
    const char* ending = "";        // ends the sentence on the keys: what else ends a load
    const char* converting = "";    // ends the sentence on refused files: where to read on
    const char* window = "";        // how the window is chosen
    const char* without_board = ""; // how to run without a board
};

// Writes the help on standard output.
void write_bmpload_help(const bmpload_help_notes& notes);

} // namespace boardtools
