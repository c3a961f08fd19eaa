#include "platform/linux/window_lock.h"

#include "ground/window_layout.h"
#include "platform/linux/board_generation.h"

#include <cerrno>
#include <fcntl.h>

namespace boardtools {

namespace {

constexpr off_t PC_LOCK = WINDOW_SIZE;
constexpr off_t BOARD_LOCK = WINDOW_SIZE + 1;

struct flock side_lock(off_t address, window_side side) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = address + (side == window_side::pc ? PC_LOCK : BOARD_LOCK);
    lock.l_len = 1;
    return lock;
}

} // namespace

result<void> lock_window_side(int fd, off_t address, window_side side) {
    struct flock lock = side_lock(address, side);
    // An open-file-description lock: not shared with a child after an exec
    // (the descriptor is close-on-exec), not dropped by closing another
    // descriptor of the same file.
    if (fcntl(fd, F_OFD_SETLK, &lock) == 0)
        return {};
    if (errno != EAGAIN && errno != EACCES)
        return failure{"fcntl", errno};
    return failure{"window",
                   side == window_side::pc ? cause::pc_side_taken : cause::board_side_taken};
}

bool window_side_held(int fd, off_t address, window_side side) {
    struct flock lock = side_lock(address, side);
    // A failed test counts as held: only a lock seen free ends a run.
    return fcntl(fd, F_OFD_GETLK, &lock) != 0 || lock.l_type != F_UNLCK;
}

// Two boards that start at the same moment may both see the lock free: the
// one refused has raised the count too, which a PC program of the other then
// takes for a replaced board.
result<void> lock_counted_board_side(int fd, volatile std::uint8_t* base) {
    if (!window_side_held(fd, 0, window_side::board))
        board_generation(base).fetch_add(1);
    return lock_window_side(fd, 0, window_side::board);
}

} // namespace boardtools
