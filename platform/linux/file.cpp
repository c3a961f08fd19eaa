/*
 * Reads files and pipes through plain descriptors. The handle from open_input carries the one file
 * offset that reads advance and seek_input moves, so the order of these calls decides which bytes
 * come next, until close_input gives the handle up.
 */
#include "platform/file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace boardtools {

result<input_file> open_input(const char* path) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return failure{"open", errno};
    // A folder opens, but reading it fails: refused here with the system's own words.
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        close(fd);
        return failure{"open", EISDIR};
    }
    return input_file{fd};
}

// Loops because one read may give less than asked, as from a pipe: for a count of 512, reads of
// 200, 200 and 112 bytes fill it. A result below count means that the input ended or a read
// failed.
std::size_t read_input(input_file& file, std::uint8_t* into, std::size_t count) {
    std::size_t got = 0;
    while (got < count) {
        const ssize_t n = read(file.handle, into + got, count - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

std::size_t read_input_ahead(input_file& file, std::uint8_t* into, std::size_t count, std::size_t) {
    return read_input(file, into, count);
}

bool seek_input(input_file& file, std::uint32_t offset) {
    return lseek(file.handle, static_cast<off_t>(offset), SEEK_SET) >= 0;
}

bool input_size(input_file& file, std::uint64_t& size) {
    struct stat st {};
    // A pipe or a device has no length to tell, so it gives false and leaves size untouched.
    if (fstat(file.handle, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    size = static_cast<std::uint64_t>(st.st_size);
    return true;
}

void close_input(input_file& file) {
    close(file.handle);
    file.handle = -1;
}

} // namespace boardtools
