#include "platform/arguments.h"

namespace boardtools {

const char HELP_OPTIONS[] = "  --help, -h   print this text and exit\n"
                            "  --version    print the version and exit\n";

bool asks_for_help(int argc, char** argv) {
    if (argc != 2)
        return false;
    const std::string_view word = argv[1];
    return word == "--help" || word == "-h";
}

} // namespace boardtools
