// The console loop: prompt, read a line, quit on "!", hand the line to the board.
#pragma once

#include "link/ring.h"
#include "platform/console.h"

namespace boardtools {

constexpr int LINE_LENGTH = 127; // characters taken by one read; the rest waits for the next

enum class read_result { line, end, error };

// Lines of a text stream: carriage returns are dropped and Ctrl-Z ends the input.
class line_reader {
  public:
    explicit line_reader(input_source& in) : in_(in) {}

    // Reads up to and including the first "\n", at most LINE_LENGTH characters,
    // into line (LINE_LENGTH + 1 bytes), NUL-terminated.
    read_result read_line(char* line);

  private:
    input_source& in_;
    bool ended_ = false; // by Ctrl-Z: every later read ends there too
};

// Runs the console on in until a line holds "!" or the input ends; the result is the exit status.
int run_console(input_source& in, pc_link& link);

// The program: the console on standard input against the window that
// BOARD_WINDOW names, with the immediate put; the result is the exit status.
int run_boardcmd();

} // namespace boardtools
