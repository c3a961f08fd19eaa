// The arguments that ask a program for its help or its version.
#pragma once

#include <string_view>

namespace boardtools {

// Only a first argument standing alone asks: any other first argument is
// taken as typed. Each platform adds the words its users know.
[[nodiscard]] bool asks_for_help(int argc, char** argv);

// The last lines of a program's --help: the words that ask for the help and
// for the version, as this platform's users write them.
extern const char HELP_OPTIONS[];

[[nodiscard]] inline bool asks_for_version(int argc, char** argv) {
    return argc == 2 && std::string_view(argv[1]) == "--version";
}

} // namespace boardtools
