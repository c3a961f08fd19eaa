// The arguments that ask a program for its help or its version.
#pragma once

#include <string_view>

namespace boardtools {

// Only a first argument standing alone asks: any other first argument is
// taken as typed. DOS users also ask with /?, as the other programs there know it.
inline bool asks_for_help(int argc, char** argv) {
    if (argc != 2)
        return false;
    const std::string_view word = argv[1];
#if defined(BOARD_DOS)
    if (word == "/?")
        return true;
#endif
    return word == "--help" || word == "-h";
}

inline bool asks_for_version(int argc, char** argv) {
    return argc == 2 && std::string_view(argv[1]) == "--version";
}

} // namespace boardtools
