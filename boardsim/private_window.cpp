#include "boardsim/private_window.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace boardtools {

private_window::~private_window() {
    if (folder_.empty())
        return;
    unlink(path().c_str());
    rmdir(folder_.c_str());
}

bool private_window::create(std::string& reason) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string pattern = runtime != nullptr && *runtime != '\0' ? runtime : "/tmp";
    pattern += "/boardsim-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        reason = pattern + ": " + std::strerror(errno);
        return false;
    }
    folder_ = pattern;
    return true;
}

} // namespace boardtools
