#include "platform/linux/memory_image.h"

#include "ground/window_layout.h"
#include "platform/linux/window_file.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace boardtools {

namespace {

constexpr off_t IMAGE_LEAST_SIZE = REAL_BOARD_ADDRESS + WINDOW_SIZE;

const char* unsafe_image(const struct stat& st) {
    if (const char* why = unsafe_file(st))
        return why;
    if (st.st_size < IMAGE_LEAST_SIZE) {
        static char too_short[64];
        std::snprintf(too_short, sizeof too_short, "too short to hold the window at %s",
                      window_address_text());
        return too_short;
    }
    return nullptr;
}

} // namespace

const char* window_address_text() {
    static char text[sizeof "0x12345678"];
    std::snprintf(text, sizeof text, "0x%" PRIX32, REAL_BOARD_ADDRESS);
    return text;
}

// The descriptor stays open for the rest of the run, as it holds the lock.
result<mapped_window> map_memory_image(const std::string& path, window_side side) {
    // O_NONBLOCK: a FIFO at path must not hang the open before fstat refuses it.
    const int fd = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return failure{path.c_str(), errno == ELOOP ? "a symbolic link" : std::strerror(errno)};
    struct stat st {};
    const char* reason = fstat(fd, &st) != 0 ? std::strerror(errno) : unsafe_image(st);
    void* base = MAP_FAILED;
    if (reason == nullptr && lock_window_side(fd, REAL_BOARD_ADDRESS, side, reason)) {
        base =
            mmap(nullptr, WINDOW_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED, fd, REAL_BOARD_ADDRESS);
        if (base == MAP_FAILED)
            reason = std::strerror(errno);
    }
    if (base == MAP_FAILED) {
        close(fd);
        return failure{path.c_str(), reason};
    }
    mapped_window mapped;
    mapped.base = static_cast<volatile std::uint8_t*>(base);
    mapped.size = WINDOW_SIZE;
    mapped.file = fd;
    mapped.address = REAL_BOARD_ADDRESS;
    return mapped;
}

} // namespace boardtools
