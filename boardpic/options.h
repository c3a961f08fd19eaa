// boardpic's command line.
#pragma once

#include "boardpic/picture.h"

#include <cstdio>
#include <string>

namespace boardtools {

// The widest picture bmpload takes, and so the default and the limit of --width.
constexpr int WIDEST = 1024;

struct options {
    std::string in;
    std::string out; // empty: standard output
    colour background{255, 255, 255};
    int width = WIDEST;
};

enum class parse_outcome { run, help, version, bad };

// On bad, problem says what is wrong with the command line.
parse_outcome parse_options(int argc, char** argv, options& parsed, std::string& problem);
void print_help(std::FILE* stream);
// The one line that follows the complaint about a bad command line.
void print_usage_line(std::FILE* stream);

// A colour as --background takes it: #rrggbb, #rgb, r,g,b (each 0 to 255) or
// one of a few names; false when text is none of them.
bool parse_colour(const std::string& text, colour& parsed);

} // namespace boardtools
