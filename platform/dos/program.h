// The entry of a DOS program: the runtime's start-up calls it with the
// arguments split from the command tail (argv[0] empty, argv[argc] null) and
// ends the program with the status it returns.
#pragma once

namespace boardtools {

int program_main(int argc, char** argv);

// What the first line of --version adds for this build: the window's
// segment when it is not the board's, nullptr otherwise.
const char* build_note();

// The window's segment as DOS users write it: four upper-case hex digits.
const char* window_segment_name();

// Writes out what standard output holds.
void flush_output();

// Writes out standard output and ends the program with the given status.
[[noreturn]] void exit_program(int status);

} // namespace boardtools
