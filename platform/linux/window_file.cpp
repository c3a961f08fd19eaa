#include "platform/linux/window_file.h"

#include "ground/window_layout.h"
#include "platform/linux/room_bell.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace boardtools {

namespace {

constexpr mode_t WINDOW_MODE = 0600;

// A new window: O_EXCL with O_NOFOLLOW never follows or reuses what someone else put there.
int create_window(const std::string& path, const char*& reason) {
    const int fd =
        open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, WINDOW_MODE);
    if (fd < 0) {
        reason = std::strerror(errno);
        return -1;
    }
    // Its blocks are taken now: a file system without room says so here, as
    // the system does, rather than by a fault at the first touch of a page.
    if (const int failed = posix_fallocate(fd, 0, WINDOW_FILE_SIZE); failed != 0) {
        reason = std::strerror(failed);
        close(fd);
        unlink(path.c_str());
        return -1;
    }
    return fd;
}

const char* unsafe_reason(const struct stat& st) {
    if (const char* why = unsafe_file(st))
        return why;
    if (st.st_size < static_cast<off_t>(WINDOW_SIZE))
        return "shorter than 774 bytes";
    return nullptr;
}

// st: what lstat found at path; then what the opened file is.
int open_existing_window(const std::string& path, struct stat& st, const char*& reason) {
    if (S_ISLNK(st.st_mode)) {
        reason = "a symbolic link";
        return -1;
    }
    if (const char* why = unsafe_reason(st)) {
        reason = why;
        return -1;
    }
    // O_NONBLOCK keeps a FIFO swapped in since the lstat from hanging the open.
    const int fd = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        reason = std::strerror(errno);
        return -1;
    }
    // Judge what was opened, not what the name pointed at a moment before.
    const char* why = fstat(fd, &st) != 0 ? std::strerror(errno) : unsafe_reason(st);
    if (why != nullptr) {
        reason = why;
        close(fd);
        return -1;
    }
    return fd;
}

} // namespace

const char* unsafe_file(const struct stat& st) {
    if (!S_ISREG(st.st_mode))
        return "not a regular file";
    // Another name would lead writes for the window into whatever file that is.
    if (st.st_nlink > 1)
        return "has another hard link";
    if (st.st_uid != geteuid())
        return "owned by another user";
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return "writable by group or others";
    return nullptr;
}

int open_window_file(const std::string& path, window_side side, off_t& size, const char*& reason) {
    struct stat st {};
    const bool found = lstat(path.c_str(), &st) == 0;
    if (!found && errno != ENOENT) {
        reason = std::strerror(errno);
        return -1;
    }
    if (!found && side == window_side::pc) {
        reason = "no such window (boardsim serves one)";
        return -1;
    }
    if (!found) {
        size = WINDOW_FILE_SIZE;
        return create_window(path, reason);
    }
    const int fd = open_existing_window(path, st, reason);
    size = st.st_size;
    return fd;
}

result<void> make_window_file(const std::string& path) {
    off_t size = 0;
    const char* reason = "";
    const int fd = open_window_file(path, window_side::board, size, reason);
    if (fd < 0)
        return failure{path.c_str(), reason};
    close(fd);
    return {};
}

} // namespace boardtools
