#include "platform/linux/standard_streams.h"

#include <cerrno>
#include <fcntl.h>

namespace boardtools {

namespace {

constexpr int STANDARD_STREAMS = 3;

} // namespace

// The lower descriptors are open by the time one is looked at, so open
// returns the one that is closed.
result<void> open_standard_streams() {
    for (int fd = 0; fd < STANDARD_STREAMS; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        if (open("/dev/null", O_RDWR) != fd)
            return failure{"open", errno};
    }
    return {};
}

} // namespace boardtools
