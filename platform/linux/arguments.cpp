#include "platform/arguments.h"

namespace boardtools {

bool asks_for_help(int argc, char** argv) {
    if (argc != 2)
        return false;
    const std::string_view word = argv[1];
    return word == "--help" || word == "-h";
}

} // namespace boardtools
