#include "platform/linux/window_map.h"

#include "ground/window_layout.h"
#include "platform/linux/board_generation.h"
#include "platform/linux/window_file.h"
#include "platform/linux/window_loss.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace boardtools {

namespace {

// Maps size bytes, then takes side's lock, before the window is touched: the
// board's side of a mapping that holds the count of its boards counts itself
// in as it locks. On success the descriptor stays open, close-on-exec, for
// the rest of the run: it holds the lock.
result<volatile std::uint8_t*> map_and_lock(int fd, off_t offset, std::size_t size,
                                            window_side side) {
    void* mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, offset);
    if (mapped == MAP_FAILED) {
        const failure failed{"mmap", errno};
        close(fd);
        return failed;
    }
    auto* base = static_cast<volatile std::uint8_t*>(mapped);
    const result<void> locked = side == window_side::board && size >= BOARD_GENERATION_END
                                    ? lock_counted_board_side(fd, base)
                                    : lock_window_side(fd, offset, side);
    if (!locked) {
        munmap(mapped, size);
        close(fd);
        return locked.error();
    }
    return base;
}

result<int> open_real_board() {
    const int fd = open(REAL_BOARD_PATH, O_RDWR | O_SYNC | O_CLOEXEC);
    if (fd < 0)
        return failure{"open", errno};
    return fd;
}

// The path that reach_window reaches, kept for the run.
std::string reached_path;

} // namespace

const char* runtime_folder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    return runtime != nullptr && runtime[0] == '/' ? runtime : nullptr;
}

std::string window_path() {
    const char* chosen = std::getenv("BOARD_WINDOW");
    if (chosen != nullptr && *chosen != '\0')
        return chosen;
    if (const char* runtime = runtime_folder())
        return std::string(runtime) + "/board-window";
    return "/tmp/board-window-" + std::to_string(geteuid());
}

result<mapped_window> map_window(const std::string& path, window_side side) {
    const bool real = path == REAL_BOARD_PATH;
    off_t file_size = 0;
    const int fd = TRY(real ? open_real_board() : open_window_file(path, side, file_size));
    const bool has_bell = !real && file_size >= static_cast<off_t>(WINDOW_FILE_SIZE);
    const std::size_t size = has_bell ? WINDOW_FILE_SIZE : WINDOW_SIZE;
    mapped_window mapped;
    mapped.base = TRY(map_and_lock(fd, real ? REAL_BOARD_ADDRESS : 0, size, side));
    mapped.size = size;
    mapped.file = real ? -1 : fd;
    if (has_bell) {
        // The mapping starts on a page, so the word is aligned as a futex needs.
        auto* word = const_cast<std::uint8_t*>(mapped.base + DOORBELL_OFFSET);
        mapped.bell = doorbell(reinterpret_cast<std::uint32_t*>(word));
    }
    return mapped;
}

result<window_bytes> reach_window(const char* program) {
    reached_path = window_path();
    const mapped_window mapped = TRY(map_window(reached_path, window_side::pc));
    TRY(watch_window(program, mapped.base, mapped.size, reached_path, nullptr));
    if (mapped.file >= 0)
        watch_window_file(mapped.file, mapped.address, window_side::pc);
    return window_bytes(mapped.base, mapped.bell.publisher());
}

const char* window_name() {
    return reached_path.c_str();
}

} // namespace boardtools
