#include "boardsim/private_window.h"

#include "platform/linux/window_map.h"

#include <cerrno>
#include <unistd.h>

namespace boardtools {

private_window::~private_window() {
    if (!made_)
        return;
    unlink(path().c_str());
    rmdir(folder_.c_str());
}

result<void> private_window::create() {
    const char* runtime = runtime_folder();
    folder_ = runtime != nullptr ? runtime : "/tmp";
    folder_ += "/boardsim-XXXXXX";
    if (mkdtemp(folder_.data()) == nullptr)
        return failure{"mkdtemp", errno};
    made_ = true;
    return {};
}

} // namespace boardtools
