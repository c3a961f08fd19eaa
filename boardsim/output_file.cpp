#include "boardsim/output_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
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

namespace {

// A new file beside target, for replace_whole: a name of this process's
// own, never one that is there already.
int open_beside(const std::string& target, std::string& made, std::string& reason) {
    constexpr int TRIES = 100;
    for (int n = 0; n < TRIES; ++n) {
        made = target + ".new-" + std::to_string(getpid()) + "-" + std::to_string(n);
        const int fd = ::open(made.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, NEW_FILE_MODE);
        if (fd >= 0 || errno != EEXIST) {
            if (fd < 0)
                reason = std::strerror(errno);
            return fd;
        }
    }
    reason = std::strerror(EEXIST);
    return -1;
}

bool write_in_place(const std::string& path, const std::uint8_t* bytes, std::size_t count,
                    std::string& reason) {
    output_file file;
    return file.open(path, output_file::mode::replace, reason) &&
           file.write_all(bytes, count, reason) && file.close(reason);
}

} // namespace

bool replace_whole(const std::string& path, const std::uint8_t* bytes, std::size_t count,
                   std::string& reason) {
    struct stat found {};
    std::string target = path;
    if (::stat(path.c_str(), &found) == 0) {
        if (!S_ISREG(found.st_mode))
            return write_in_place(path, bytes, count, reason);
        // Through a symbolic link: the file it leads to is replaced, not the link.
        if (char* real = ::realpath(path.c_str(), nullptr)) {
            target = real;
            std::free(real);
        }
    } else if (errno != ENOENT) {
        reason = std::strerror(errno);
        return false;
    }
    std::string made;
    const int fd = open_beside(target, made, reason);
    if (fd < 0)
        return false;
    output_file file(fd);
    const bool kept_mode = found.st_mode == 0 || ::fchmod(fd, found.st_mode & 07777) == 0;
    if (!kept_mode)
        reason = std::strerror(errno);
    if (kept_mode && file.write_all(bytes, count, reason) && file.close(reason) &&
        ::rename(made.c_str(), target.c_str()) == 0)
        return true;
    if (reason.empty())
        reason = std::strerror(errno);
    ::unlink(made.c_str());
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
