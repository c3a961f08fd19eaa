// The arguments that ask a program for its help or its version.
#pragma once

#include <string_view>

namespace boardtools {

// Only a first argument standing alone asks: any other first argument is
// taken as typed. Each platform adds the words its users know.
[[nodiscard]] bool asks_for_help(int argc, char** argv);

[[nodiscard]] inline bool asks_for_version(int argc, char** argv) {
    return argc == 2 && std::string_view(argv[1]) == "--version";
}

} // namespace boardtools
