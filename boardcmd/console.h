// The console loop: prompt, read a line, quit on "!", hand the line to the board.
#pragma once

#include <cstdio>

constexpr int LINE_LENGTH = 127; // characters taken by one read; the rest waits for the next

enum class read_result { line, end, error };

// Reads up to and including the first "\n", at most LINE_LENGTH characters, into
// line (LINE_LENGTH + 1 bytes), NUL-terminated. Carriage returns are dropped and
// Ctrl-Z ends the input, as on a text stream.
read_result read_line(std::FILE* in, char* line);

// Runs the console on in until a line holds "!" or the input ends; the result is the exit status.
int run_console(std::FILE* in);
