/*
 * Puts finished bytes on disk or standard output through plain POSIX calls. Regular files and new
 * paths go through a temporary sibling that is filled, closed and renamed; other existing paths
 * are opened and written directly. Both routes and standard output share one write loop. Failures
 * come back as false, with the errno text in reason.
 */
#include "boardpic/output.h"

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

bool write_all(int fd, const std::vector<std::uint8_t>& bytes, std::string& reason) {
    const std::uint8_t* at = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, at, left);
        if (written < 0 && errno == EINTR)
            continue;
        // A return of 0 counts as failure too, since retrying it could loop forever.
        if (written <= 0) {
            reason = written < 0 ? std::strerror(errno) : "nothing written";
            return false;
        }
        // A write may take only part: if 4096 of 10000 bytes go out, the next call starts at byte
        // 4096 with 5904 left.
        at += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

bool write_in_place(const std::string& path, const std::vector<std::uint8_t>& bytes,
                    std::string& reason) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        reason = std::strerror(errno);
        return false;
    }
    const bool written = write_all(fd, bytes, reason);
    // close runs whatever happened before, and can itself report a late write error; an earlier
    // reason is kept.
    if (::close(fd) != 0 && written) {
        reason = std::strerror(errno);
        return false;
    }
    return written;
}

// A new file beside target: a name of this process's own, never one that is
// there already.
int open_beside(const std::string& target, std::string& made, std::string& reason) {
    constexpr int TRIES = 100;
    for (int n = 0; n < TRIES; ++n) {
        made = target + ".new-" + std::to_string(getpid()) + "-" + std::to_string(n);
        const int fd = ::open(made.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, NEW_FILE_MODE);
        // Only a name already taken moves on to the next n; any other error would recur, so it
        // ends the search.
        if (fd >= 0 || errno != EEXIST) {
            if (fd < 0)
                reason = std::strerror(errno);
            return fd;
        }
    }
    reason = std::strerror(EEXIST);
    return -1;
}

} // namespace

bool write_whole(const std::string& path, const std::vector<std::uint8_t>& bytes,
                 std::string& reason) {
    struct stat found {};
    std::string target = path;
    if (::stat(path.c_str(), &found) == 0) {
        if (!S_ISREG(found.st_mode))
            return write_in_place(path, bytes, reason);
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
    // st_mode is still 0 when stat found nothing, and the umask's mode then stands. Otherwise the
    // old file's permission bits, say 0664, are set explicitly, as the umask may have trimmed them
    // at open.
    bool done = found.st_mode == 0 || ::fchmod(fd, found.st_mode & 07777) == 0;
    if (!done)
        reason = std::strerror(errno);
    done = done && write_all(fd, bytes, reason);
    if (::close(fd) != 0 && done) {
        reason = std::strerror(errno);
        done = false;
    }
    // Renaming comes after close, so a failure reported there still leaves the old file in place.
    if (done && ::rename(made.c_str(), target.c_str()) != 0) {
        reason = std::strerror(errno);
        done = false;
    }
    if (!done)
        ::unlink(made.c_str());
    return done;
}

bool write_standard_output(const std::vector<std::uint8_t>& bytes, std::string& reason) {
    return write_all(STDOUT_FILENO, bytes, reason);
}

bool standard_output_is_terminal() {
    return isatty(STDOUT_FILENO) != 0;
}

} // namespace boardtools
