#include "boardsim/output_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace boardtools {

namespace {

// As a newly made file of any program: what the umask allows.
constexpr mode_t NEW_FILE_MODE = 0666;

} // namespace

output_file::~output_file() {
    if (fd_ >= 0)
        ::close(fd_);
}

bool output_file::open(const std::string& path, mode how, std::string& reason) {
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (how == mode::append ? O_APPEND : O_TRUNC);
    fd_ = ::open(path.c_str(), flags, NEW_FILE_MODE);
    if (fd_ < 0)
        reason = std::strerror(errno);
    return fd_ >= 0;
}

bool output_file::open_standard_output(std::string& reason) {
    fd_ = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
    if (fd_ < 0)
        reason = std::strerror(errno);
    return fd_ >= 0;
}

bool output_file::write_all(const std::uint8_t* bytes, std::size_t count, std::string& reason) {
    while (count > 0) {
        const ssize_t written = ::write(fd_, bytes, count);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            reason = written < 0 ? std::strerror(errno) : "nothing written";
            return false;
        }
        bytes += written;
        count -= static_cast<std::size_t>(written);
    }
    return true;
}

bool output_file::close(std::string& reason) {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) == 0)
        return true;
    reason = std::strerror(errno);
    return false;
}

bool can_write(const std::string& path, std::string& reason) {
    // O_NONBLOCK: a named pipe without a reader is refused rather than waited on.
    int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    bool made = false;
    if (fd < 0 && errno == ENOENT) {
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, NEW_FILE_MODE);
        made = fd >= 0;
    }
    if (fd < 0) {
        reason = std::strerror(errno);
        return false;
    }
    ::close(fd);
    if (made)
        ::unlink(path.c_str());
    return true;
}

} // namespace boardtools
