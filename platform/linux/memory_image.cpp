#include "platform/linux/memory_image.h"

#include "ground/window_layout.h"
#include "platform/linux/window_file.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace boardtools {

namespace {

constexpr off_t IMAGE_LEAST_SIZE = REAL_BOARD_ADDRESS + WINDOW_SIZE;

result<void> judge_image(const struct stat& st) {
    TRY(judge_file(st));
    if (st.st_size < IMAGE_LEAST_SIZE)
        return failure{"memory image", cause::image_too_short};
    return {};
}

// Takes side's lock on the window's own lock bytes in the image open on fd,
// then maps the window.
result<void*> lock_and_map(int fd, window_side side) {
    struct stat st {};
    if (fstat(fd, &st) != 0)
        return failure{"fstat", errno};
    TRY(judge_image(st));
    TRY(lock_window_side(fd, REAL_BOARD_ADDRESS, side));
    void* base =
        mmap(nullptr, WINDOW_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED, fd, REAL_BOARD_ADDRESS);
    if (base == MAP_FAILED)
        return failure{"mmap", errno};
    return base;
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
    if (fd < 0 && errno == ELOOP)
        return failure{"memory image", cause::symbolic_link};
    if (fd < 0)
        return failure{"open", errno};
    const result<void*> base = lock_and_map(fd, side);
    if (!base) {
        close(fd);
        return base.error();
    }
    mapped_window mapped;
    mapped.base = static_cast<volatile std::uint8_t*>(base.value());
    mapped.size = WINDOW_SIZE;
    mapped.file = fd;
    mapped.address = REAL_BOARD_ADDRESS;
    return mapped;
}

} // namespace boardtools
