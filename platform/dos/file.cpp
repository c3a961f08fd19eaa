// Input files through DOS handles: opened read-only (DOS has no text mode of
// its own, so every open is binary), read in blocks, positioned from the start.

#include "platform/file.h"
#include "platform/dos/dos_calls.h"

namespace boardtools {

namespace {

// The most one DOS read is asked for; the count register is 16 bits wide.
constexpr std::size_t MAX_READ = 0xFE00;

} // namespace

// DOS opens a device for any name that is one (CON, AUX, CON.BMP): a
// picture is never read from one, which would wait for it from the keyboard.
result<input_file> open_input(const char* path) {
    dos::result r = dos::open_read(path);
    if (r.failed) {
        return failure{"open", r.ax};
    }
    if (dos::is_device(r.ax)) {
        dos::close(r.ax);
        return failure{"open", cause::device};
    }
    return input_file{r.ax};
}

std::size_t read_input(input_file& file, std::uint8_t* into, std::size_t count) {
    return read_input_ahead(file, into, count, 0);
}

std::size_t read_input_ahead(input_file& file, std::uint8_t* into, std::size_t count,
                             std::size_t ahead) {
    const std::size_t most = count + ahead;
    std::size_t done = 0;
    while (done < count) {
        std::size_t want = most - done < MAX_READ ? most - done : MAX_READ;
        dos::result r = dos::read(file.handle, into + done, static_cast<std::uint16_t>(want));
        if (r.failed || r.ax == 0) {
            break;
        }
        done += r.ax;
    }
    return done;
}

bool seek_input(input_file& file, std::uint32_t offset) {
    std::uint32_t position;
    return !dos::is_device(file.handle) && dos::seek(file.handle, 0, offset, position);
}

bool input_size(input_file& file, std::uint64_t& size) {
    std::uint32_t here;
    std::uint32_t end;
    std::uint32_t unused;
    if (dos::is_device(file.handle) || !dos::seek(file.handle, 1, 0, here) ||
        !dos::seek(file.handle, 2, 0, end)) {
        return false;
    }
    size = end;
    return dos::seek(file.handle, 0, here, unused);
}

void close_input(input_file& file) {
    dos::close(file.handle);
    file.handle = -1;
}

} // namespace boardtools
