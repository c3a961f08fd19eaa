#include "platform/linux/window_file.h"

#include "ground/window_layout.h"
#include "platform/linux/doorbell.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace boardtools {

namespace {

constexpr mode_t WINDOW_MODE = 0600;

// A new window: O_EXCL with O_NOFOLLOW never follows or reuses what someone else put there.
result<int> create_window(const std::string& path) {
    const int fd =
        open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, WINDOW_MODE);
    if (fd < 0)
        return failure{"open", errno};
    // Its blocks are taken now: a file system without room says so here, as
    // the system does, rather than by a fault at the first touch of a page.
    if (const int failed = posix_fallocate(fd, 0, WINDOW_FILE_SIZE); failed != 0) {
        close(fd);
        unlink(path.c_str());
        return failure{"posix_fallocate", failed};
    }
    return fd;
}

result<void> judge_window(const struct stat& st) {
    TRY(judge_file(st));
    if (st.st_size < static_cast<off_t>(WINDOW_SIZE))
        return failure{"window", cause::window_too_short};
    return {};
}

// st: what lstat found at path; then what the opened file is.
result<int> open_existing_window(const std::string& path, struct stat& st) {
    if (S_ISLNK(st.st_mode))
        return failure{"window", cause::symbolic_link};
    TRY(judge_window(st));
    // O_NONBLOCK keeps a FIFO swapped in since the lstat from hanging the open.
    const int fd = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return failure{"open", errno};
    // Judge what was opened, not what the name pointed at a moment before.
    const result<void> judged = fstat(fd, &st) != 0 ? failure{"fstat", errno} : judge_window(st);
    if (!judged) {
        close(fd);
        return judged.error();
    }
    return fd;
}

} // namespace

result<void> judge_file(const struct stat& st) {
    if (!S_ISREG(st.st_mode))
        return failure{"file", cause::not_regular_file};
    // Another name would lead writes for the window into whatever file that is.
    if (st.st_nlink > 1)
        return failure{"file", cause::another_hard_link};
    if (st.st_uid != geteuid())
        return failure{"file", cause::another_owner};
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return failure{"file", cause::writable_by_others};
    return {};
}

result<int> open_window_file(const std::string& path, window_side side, off_t& size) {
    struct stat st {};
    const bool found = lstat(path.c_str(), &st) == 0;
    if (!found && errno != ENOENT)
        return failure{"lstat", errno};
    if (!found && side == window_side::pc)
        return failure{"window", cause::no_window};
    if (!found) {
        size = WINDOW_FILE_SIZE;
        return create_window(path);
    }
    const result<int> opened = open_existing_window(path, st);
    size = st.st_size;
    return opened;
}

result<void> make_window_file(const std::string& path) {
    off_t size = 0;
    close(TRY(open_window_file(path, window_side::board, size)));
    return {};
}

} // namespace boardtools
