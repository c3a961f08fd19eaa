#include "platform/window_map.h"

#include "link/window.h"
#include "platform/signal_scope.h"
#include "platform/window_bytes.h"

#include <cerrno>
#include <chrono>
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
constexpr std::chrono::milliseconds WATCH_INTERVAL{100};

// The simulated window file that was mapped last, for watch_window.
struct watched_file {
    int fd = -1;
    off_t mapped_end = 0; // the file must stay at least this long
    window_side side = window_side::pc;
    std::chrono::steady_clock::time_point next_look{};
};
watched_file watched;

bool cut_short() {
    struct stat st {};
    return fstat(watched.fd, &st) == 0 && st.st_size < watched.mapped_end;
}

window_health look_at_window() {
    if (cut_short())
        return window_health::cut_short;
    if (watched.side == window_side::pc && !window_side_held(watched.fd, 0, window_side::board))
        return window_health::unserved;
    return window_health::sound;
}

// Locks side's byte before the window is touched, then maps size bytes. On success
// the descriptor stays open, close-on-exec, for the rest of the run: it holds the lock.
volatile std::uint8_t* lock_and_map(int fd, off_t offset, std::size_t size, window_side side,
                                    std::string& reason) {
    void* base = MAP_FAILED;
    if (lock_window_side(fd, offset, side, reason)) {
        base = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, offset);
        if (base == MAP_FAILED)
            reason = std::strerror(errno);
    }
    if (base == MAP_FAILED) {
        close(fd);
        return nullptr;
    }
    return static_cast<volatile std::uint8_t*>(base);
}

int open_real_board(std::string& reason) {
    const int fd = open(REAL_BOARD_PATH, O_RDWR | O_SYNC | O_CLOEXEC);
    if (fd < 0)
        reason = std::strerror(errno);
    return fd;
}

// A new window: O_EXCL with O_NOFOLLOW never follows or reuses what someone else put there.
int create_window(const std::string& path, std::string& reason) {
    const int fd =
        open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, WINDOW_MODE);
    if (fd < 0) {
        reason = std::strerror(errno);
        return -1;
    }
    if (ftruncate(fd, WINDOW_FILE_SIZE) != 0) {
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
    // Another name would lead writes for the window into whatever file that is.
    if (st.st_nlink > 1)
        return "has another hard link";
    if (st.st_uid != geteuid())
        return "owned by another user";
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return "writable by group or others";
    if (st.st_size < static_cast<off_t>(WINDOW_SIZE))
        return "shorter than 774 bytes";
    return nullptr;
}

// st: what lstat found at path; then what the opened file is.
int open_existing_window(const std::string& path, struct stat& st, std::string& reason) {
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

namespace {

// size: the file's length once it is open.
int open_window(const std::string& path, window_side side, off_t& size, std::string& reason) {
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

} // namespace

mapped_window map_window(const std::string& path, window_side side, std::string& reason) {
    const bool real = path == REAL_BOARD_PATH;
    off_t file_size = 0;
    const int fd = real ? open_real_board(reason) : open_window(path, side, file_size, reason);
    if (fd < 0)
        return {};
    const bool has_bell = !real && file_size >= static_cast<off_t>(WINDOW_FILE_SIZE);
    const std::size_t size = has_bell ? WINDOW_FILE_SIZE : WINDOW_SIZE;
    mapped_window mapped;
    mapped.base = lock_and_map(fd, real ? REAL_BOARD_ADDRESS : 0, size, side, reason);
    if (mapped.base == nullptr)
        return {};
    note_window(mapped.base, size, path);
    if (!real)
        watched = {fd, static_cast<off_t>(size), side, {}};
    if (has_bell) {
        // The mapping starts on a page, so the word is aligned as a futex needs.
        auto* word = const_cast<std::uint8_t*>(mapped.base + DOORBELL_OFFSET);
        mapped.bell = doorbell(reinterpret_cast<std::uint32_t*>(word));
    }
    return mapped;
}

void watch_window() {
    if (watched.fd < 0)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (now < watched.next_look)
        return;
    watched.next_look = now + WATCH_INTERVAL;
    end_window_use(look_at_window());
}

void check_window() {
    if (watched.fd >= 0 && cut_short())
        end_window_use(window_health::cut_short);
}

bool make_window_file(const std::string& path, std::string& reason) {
    off_t size = 0;
    const int fd = open_window(path, window_side::board, size, reason);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

bool reach_window(const char* program, const std::string& path, window_side side,
                  window_bytes& bytes) {
    std::string reason;
    const mapped_window mapped = map_window(path, side, reason);
    if (mapped.base == nullptr) {
        std::fprintf(stderr, "%s: window %s: %s\n", program, path.c_str(), reason.c_str());
        return false;
    }
    bytes = window_bytes(mapped.base, mapped.bell);
    return true;
}

bool reach_window(const char* program, window_bytes& bytes) {
    return reach_window(program, window_path(), window_side::pc, bytes);
}

} // namespace boardtools
