#include "platform/window_map.h"

#include "link/window.h"
#include "platform/window_bytes.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace boardtools {

namespace {

constexpr off_t REAL_BOARD_ADDRESS = 0xC6000; // segment 0xC600, page aligned
constexpr mode_t WINDOW_MODE = 0600;

volatile std::uint8_t* map_fd(int fd, off_t offset, std::string& reason) {
    void* base = mmap(nullptr, WINDOW_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED, fd, offset);
    const int error = errno;
    close(fd);
    if (base == MAP_FAILED) {
        reason = std::strerror(error);
        return nullptr;
    }
    return static_cast<volatile std::uint8_t*>(base);
}

volatile std::uint8_t* map_real_board(std::string& reason) {
    const int fd = open(REAL_BOARD_PATH, O_RDWR | O_SYNC | O_CLOEXEC);
    if (fd < 0) {
        reason = std::strerror(errno);
        return nullptr;
    }
    return map_fd(fd, REAL_BOARD_ADDRESS, reason);
}

// A new window: O_EXCL with O_NOFOLLOW never follows or reuses what someone else put there.
int create_window(const std::string& path, std::string& reason) {
    const int fd =
        open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, WINDOW_MODE);
    if (fd < 0) {
        reason = std::strerror(errno);
        return -1;
    }
    if (ftruncate(fd, WINDOW_SIZE) != 0) {
        reason = std::strerror(errno);
        close(fd);
        unlink(path.c_str());
        return -1;
    }
    return fd;
}

const char* unsafe_reason(const struct stat& st) {
    if (!S_ISREG(st.st_mode))
        return "not a regular file";
    if (st.st_uid != geteuid())
        return "owned by another user";
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return "writable by group or others";
    if (st.st_size < static_cast<off_t>(WINDOW_SIZE))
        return "shorter than 774 bytes";
    return nullptr;
}

// st: what lstat found at path.
int open_existing_window(const std::string& path, struct stat st, std::string& reason) {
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

std::string window_path() {
    const char* chosen = std::getenv("BOARD_WINDOW");
    if (chosen != nullptr && *chosen != '\0')
        return chosen;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && *runtime != '\0')
        return std::string(runtime) + "/board-window";
    return "/tmp/board-window-" + std::to_string(geteuid());
}

volatile std::uint8_t* map_window(const std::string& path, bool create, std::string& reason) {
    if (path == REAL_BOARD_PATH)
        return map_real_board(reason);
    struct stat st {};
    const bool found = lstat(path.c_str(), &st) == 0;
    if (!found && errno != ENOENT) {
        reason = std::strerror(errno);
        return nullptr;
    }
    if (!found && !create) {
        reason = "no such window (boardsim serves one)";
        return nullptr;
    }
    const int fd = found ? open_existing_window(path, st, reason) : create_window(path, reason);
    if (fd < 0)
        return nullptr;
    return map_fd(fd, 0, reason);
}

bool reach_window(const char* program, window_bytes& bytes) {
    const std::string path = window_path();
    std::string reason;
    volatile std::uint8_t* base = map_window(path, false, reason);
    if (base == nullptr) {
        std::fprintf(stderr, "%s: window %s: %s\n", program, path.c_str(), reason.c_str());
        return false;
    }
    bytes = window_bytes(base);
    return true;
}

} // namespace boardtools
