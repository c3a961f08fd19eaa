// boardcmd's --help: one text for every platform, with what only one
// platform has filled in by its main.
#pragma once

namespace boardtools {

// What a platform adds to boardcmd's --help; "" where it has nothing to add.
struct boardcmd_help_notes {
    const char* window = "";        // how the window is chosen
    const char* without_board = ""; // how to run without a board
};

// Writes the help on standard output.
void write_boardcmd_help(const boardcmd_help_notes& notes);

} // namespace boardtools
