#include "platform/linux/window_file.h"

#include "ground/window_layout.h"
#include "platform/linux/room_bell.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace boardtools {

namespace {

constexpr mode_t WINDOW_MODE = 0600;

// Its blocks are taken now: a file system without room says so here, as
// the system does, rather than by a fault at the first touch of a page.
result<void> take_blocks(int fd) {
    if (const int failed = posix_fallocate(fd, 0, WINDOW_FILE_SIZE); failed != 0)
        return failure{"posix_fallocate", failed};
    return {};
}

// A new window under its name, never following or reusing what someone else
// put there (O_EXCL with O_NOFOLLOW), as a file of its own size.
result<int> create_named_window(const std::string& path) {
    const int fd =
        open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, WINDOW_MODE);
    if (fd < 0)
        return failure{"open", errno};
    if (const result<void> taken = take_blocks(fd); !taken) {
        close(fd);
        unlink(path.c_str());
        return taken.error();
    }
    return fd;
}

// A new window, made whole before it gets its name: a PC program started
// meanwhile finds no window or the whole one, never one still too short.
// Where the file system makes no unnamed files, it is made under its name.
result<int> create_window(const std::string& path) {
    const std::string folder = std::filesystem::path(path).parent_path().string();
    const int fd =
        open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, WINDOW_MODE);
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR))
        return create_named_window(path);
    if (fd < 0)
        return failure{"open", errno};
    result<void> made = take_blocks(fd);
    // The name is linked to the file as a new one: an existing name, a
    // symbolic link among them, is left as it is (EEXIST).
    const std::string unnamed = "/proc/self/fd/" + std::to_string(fd);
    if (made && linkat(AT_FDCWD, unnamed.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) != 0)
        made = failure{"open", errno};
    if (!made) {
        close(fd);
        return made.error();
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
