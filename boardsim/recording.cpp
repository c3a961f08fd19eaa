#include "boardsim/recording.h"

#include "boardsim/tell.h"

#include <cerrno>

namespace boardtools {

namespace {

constexpr std::size_t BUFFER_SIZE = 1 << 16;

} // namespace

bool recording::open(const std::string& path) {
    path_ = path;
    std::string reason = planted_link_reason(path);
    if (reason.empty()) {
        if (file_.open(path, output_file::mode::append, reason)) {
            buffer_.reserve(BUFFER_SIZE);
            return true;
        }
        // An open that a stop signal cut short (a named pipe that no one
        // reads): boardsim is ending, and that is no fault of the record.
        if (errno == EINTR)
            return false;
    }
    tell_failure("record", path.c_str(), reason);
    return false;
}

void recording::append(const std::uint8_t* bytes, std::size_t count, const stop_watch& stops) {
    if (buffer_.size() + count > BUFFER_SIZE)
        flush(stops);
    if (active())
        buffer_.insert(buffer_.end(), bytes, bytes + count);
}

void recording::flush(const stop_watch& stops) {
    std::string reason;
    if (active() && !buffer_.empty() &&
        !file_.write_all(buffer_.data(), buffer_.size(), stops, reason))
        fail(reason);
    buffer_.clear();
}

bool recording::finish(const stop_watch& stops) {
    flush(stops);
    std::string reason;
    if (active() && !file_.close(reason))
        fail(reason);
    return !failed_;
}

void recording::fail(const std::string& reason) {
    tell_failure("record", path_.c_str(), reason);
    failed_ = true;
    std::string ignored;
    if (file_.is_open())
        file_.close(ignored);
}

} // namespace boardtools
