// boardsim's command line.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace boardtools {

struct options {
    std::string window; // empty: the window that BOARD_WINDOW names
    std::string memory; // a PC's memory image holding the window; empty for none
    std::string png;    // "-": standard output
    std::string record;
    bool trace = false;
    bool stats = false;
    bool view = false;      // show the frame live in a window on the display
    int scale = 0;          // the view's scale; 0 to choose one for the picture
    std::uint64_t rate = 0; // command bytes a second; 0 for no limit
    std::uint64_t stall_every = 0;
    std::chrono::milliseconds stall_for{0};
    std::vector<char*> command; // after "--", ended by a nullptr; empty without "--"
};

// The --png that writes the picture to standard output.
constexpr const char* PNG_TO_STANDARD_OUTPUT = "-";

enum class parse_outcome { run, help, version, bad };

// On bad, problem says what is wrong with the command line.
parse_outcome parse_options(int argc, char** argv, options& parsed, std::string& problem);
// All of the options and the board's commands, for --help.
void print_help(std::FILE* stream);
// The one line that follows the complaint about a bad command line.
void print_usage_line(std::FILE* stream);

} // namespace boardtools
