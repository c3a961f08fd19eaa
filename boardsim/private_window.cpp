#include "boardsim/private_window.h"

#include "platform/linux/window_map.h"

#include <cerrno>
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
    const char* runtime = runtime_folder();
    std::string pattern = runtime != nullptr ? runtime : "/tmp";
    pattern += "/boardsim-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        reason = pattern + ": " + std::strerror(errno);
        return false;
    }
    folder_ = pattern;
    return true;
}

} // namespace boardtools
