#include "boardsim/output_file.h"

#include "boardsim/sticky_folder.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace boardtools {

namespace {

// As a newly made file of any program: what the umask allows.
constexpr mode_t NEW_FILE_MODE = 0666;
// A write that waits looks this often whether a stop signal came: the
// signal itself may reach another thread, or come just before the wait.
constexpr std::chrono::milliseconds STOP_LOOK{50};
// After a stop signal, a reader that takes nothing for longer than this
// is left: one that still reads gets what is written to it.
constexpr std::chrono::seconds STOP_GRACE{1};

// One wait on a reader: it lasts until a stop signal has come and then
// STOP_GRACE has passed.
class reader_wait {
  public:
    using clock = std::chrono::steady_clock;

    explicit reader_wait(const stop_watch& stops) : stops_(stops) {}
    bool lasts() {
        if (!stops_.stopped())
            return true;
        const clock::time_point now = clock::now();
        if (!stop_seen_) {
            stop_seen_ = true;
            stop_seen_at_ = now;
        }
        return now - stop_seen_at_ < STOP_GRACE;
    }

  private:
    const stop_watch& stops_;
    bool stop_seen_ = false;
    clock::time_point stop_seen_at_;
};

std::string system_reason() {
    return std::strerror(errno);
}

bool make_non_blocking(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

} // namespace

output_file::~output_file() {
    if (fd_ >= 0)
        ::close(fd_);
}

// The descriptor is this open's own: it alone becomes non-blocking.
bool output_file::open(const std::string& path, mode how, std::string& reason) {
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (how == mode::append ? O_APPEND : O_TRUNC);
    fd_ = ::open(path.c_str(), flags, NEW_FILE_MODE);
    if (fd_ >= 0 && make_non_blocking(fd_))
        return true;
    reason = system_reason();
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    return false;
}

bool output_file::open_standard_output(std::string& reason) {
    struct stat found {};
    const bool known = fstat(STDOUT_FILENO, &found) == 0;
    if (known && S_ISFIFO(found.st_mode)) {
        // Opened anew, the pipe is a description of boardsim's own.
        fd_ = ::open("/proc/self/fd/1", O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd_ >= 0)
            return true;
        // No reader is left: as a write there would find.
        if (errno == ENXIO) {
            reason = std::strerror(EPIPE);
            return false;
        }
    }
    // A socket takes each write without waiting (MSG_DONTWAIT); a file or a
    // device never keeps a write waiting.
    socket_ = known && S_ISSOCK(found.st_mode);
    fd_ = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
    if (fd_ < 0)
        reason = system_reason();
    return fd_ >= 0;
}

bool output_file::write_all(const std::uint8_t* bytes, std::size_t count, const stop_watch& stops,
                            std::string& reason) {
    while (count > 0) {
        const ssize_t written =
            socket_ ? ::send(fd_, bytes, count, MSG_DONTWAIT) : ::write(fd_, bytes, count);
        if (written > 0) {
            bytes += written;
            count -= static_cast<std::size_t>(written);
            continue;
        }
        const bool full = written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        if (full && !wait_for_room(stops, reason))
            return false;
        if (full)
            continue;
        // A descriptor that blocks (a device's) is woken by a signal.
        const bool interrupted = written < 0 && errno == EINTR;
        if (interrupted && !stops.stopped())
            continue;
        if (written == 0)
            reason = "nothing written";
        else
            reason = interrupted ? WRITE_INTERRUPTED : system_reason();
        return false;
    }
    return true;
}

// A signal in this thread ends the poll at once; one elsewhere is seen at
// the next look. Room found ends this wait: the next begins its grace anew.
bool output_file::wait_for_room(const stop_watch& stops, std::string& reason) const {
    pollfd room{fd_, POLLOUT, 0};
    for (reader_wait wait(stops); wait.lasts();) {
        const int found = ::poll(&room, 1, static_cast<int>(STOP_LOOK.count()));
        // Room, or an error that the next write tells.
        if (found > 0)
            return true;
        if (found < 0 && errno != EINTR) {
            reason = system_reason();
            return false;
        }
    }
    reason = WRITE_INTERRUPTED;
    return false;
}

bool output_file::close(std::string& reason) {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) == 0)
        return true;
    reason = system_reason();
    return false;
}

std::string planted_link_reason(const std::string& path) {
    const std::string link = planted_link(path);
    if (link.empty())
        return "";
    return link + " is another user's symbolic link in a sticky folder that all may write to; not "
                  "followed";
}

namespace {

bool is_link(const std::string& path) {
    struct stat found {};
    return lstat(path.c_str(), &found) == 0 && S_ISLNK(found.st_mode);
}

// A link to nothing: writing through it would make a file wherever it
// points, which is not what a picture file should do.
std::string missing_target(const std::string& link) {
    char target[PATH_MAX];
    const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
    const std::string to = length > 0 ? std::string(target, static_cast<std::size_t>(length)) : "";
    return "a symbolic link to a missing file (" + to + "); not written through";
}

// What stat found at path, or why it cannot be written: a link to a
// missing file, or the system's reason. Missing (found.st_mode 0) is fine.
bool look_at(const std::string& path, struct stat& found, std::string& reason) {
    reason = planted_link_reason(path);
    if (!reason.empty())
        return false;
    if (::stat(path.c_str(), &found) == 0)
        return true;
    found = {};
    if (errno != ENOENT)
        reason = system_reason();
    else if (is_link(path))
        reason = missing_target(path);
    return reason.empty();
}

// The file that a regular file at path is: through a symbolic link, the
// file it leads to is replaced, not the link.
std::string file_at(const std::string& path) {
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr)
        return path;
    std::string target = real;
    std::free(real);
    return target;
}

// The name of a new file beside target: its own name, shortened where the
// suffix would take it past the system's limit for a name, and a suffix of
// this process's own.
std::string name_beside(const std::string& target, int attempt) {
    const std::string suffix = ".new-" + std::to_string(getpid()) + "-" + std::to_string(attempt);
    const std::size_t slash = target.rfind('/');
    const std::size_t name_at = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t room = NAME_MAX - suffix.size();
    return target.substr(0, name_at + std::min(target.size() - name_at, room)) + suffix;
}

// A new file beside target, for replace_whole: never one that is there already.
int open_beside(const std::string& target, std::string& made, std::string& reason) {
    constexpr int TRIES = 100;
    for (int n = 0; n < TRIES; ++n) {
        made = name_beside(target, n);
        const int fd = ::open(made.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, NEW_FILE_MODE);
        if (fd >= 0 || errno != EEXIST) {
            if (fd < 0)
                reason = system_reason();
            return fd;
        }
    }
    reason = std::strerror(EEXIST);
    return -1;
}

// A named pipe without a reader is opened again until one comes, or a stop signal.
int open_in_place(const std::string& path, bool named_pipe, const stop_watch& stops,
                  std::string& reason) {
    for (reader_wait wait(stops);;) {
        const int fd =
            ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                   NEW_FILE_MODE);
        if (fd >= 0)
            return fd;
        if (errno != ENXIO || !named_pipe) {
            reason = system_reason();
            return -1;
        }
        if (!wait.lasts()) {
            reason = WRITE_INTERRUPTED;
            return -1;
        }
        std::this_thread::sleep_for(STOP_LOOK);
    }
}

bool write_in_place(const std::string& path, bool named_pipe, const std::uint8_t* bytes,
                    std::size_t count, const stop_watch& stops, std::string& reason) {
    const int fd = open_in_place(path, named_pipe, stops, reason);
    if (fd < 0)
        return false;
    output_file file(fd);
    return file.write_all(bytes, count, stops, reason) && file.close(reason);
}

// Whether another file may take target's place in its folder.
bool can_replace(const std::string& target, const struct stat& found, std::string& reason) {
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == 0 ? "/" : target.substr(0, slash);
    struct stat holder {};
    if (slash == std::string::npos || ::stat(folder.c_str(), &holder) != 0 ||
        may_replace(holder, found))
        return true;
    reason = "another user's file in a sticky folder: only its owner may replace it";
    return false;
}

bool can_make_beside(const std::string& target, std::string& reason) {
    std::string made;
    const int fd = open_beside(target, made, reason);
    if (fd < 0)
        return false;
    ::close(fd);
    ::unlink(made.c_str());
    return true;
}

} // namespace

bool replace_whole(const std::string& path, const std::uint8_t* bytes, std::size_t count,
                   const stop_watch& stops, std::string& reason) {
    struct stat found {};
    if (!look_at(path, found, reason))
        return false;
    if (found.st_mode != 0 && !S_ISREG(found.st_mode))
        return write_in_place(path, S_ISFIFO(found.st_mode), bytes, count, stops, reason);
    const std::string target = found.st_mode != 0 ? file_at(path) : path;
    std::string made;
    const int fd = open_beside(target, made, reason);
    if (fd < 0)
        return false;
    output_file file(fd);
    const bool kept_mode = found.st_mode == 0 || ::fchmod(fd, found.st_mode & 07777) == 0;
    if (!kept_mode)
        reason = system_reason();
    if (kept_mode && file.write_all(bytes, count, stops, reason) && file.close(reason) &&
        ::rename(made.c_str(), target.c_str()) == 0)
        return true;
    if (reason.empty())
        reason = system_reason();
    ::unlink(made.c_str());
    return false;
}

bool can_write(const std::string& path, std::string& reason) {
    struct stat found {};
    if (!look_at(path, found, reason))
        return false;
    // A missing file is made as the new file beside it is, for the same reasons.
    if (found.st_mode == 0)
        return can_make_beside(path, reason);
    // O_NONBLOCK: a named pipe without a reader is refused rather than waited on.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        reason = system_reason();
        return false;
    }
    ::close(fd);
    if (!S_ISREG(found.st_mode))
        return true;
    const std::string target = file_at(path);
    if (!can_replace(target, found, reason))
        return false;
    if (can_make_beside(target, reason))
        return true;
    reason = "no new file can be made beside it: " + reason;
    return false;
}

} // namespace boardtools
