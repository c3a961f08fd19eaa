// The files boardsim writes its outputs to (the record, the picture), each
// write checked, with the system's reason when one fails.
//
// A write never blocks: one that a pipe or a named pipe cannot take yet
// waits for its reader, as long as that takes. Once a stop signal has come
// since the write was asked for (during the wait or before it), a reader
// that takes nothing for a second more is left, and the write ends, told
// as WRITE_INTERRUPTED. So a reader that takes nothing can always be left
// with a signal, and one that still reads loses nothing to it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace boardtools {

// Why a write ended unfinished when a stop signal came while it waited.
constexpr const char* WRITE_INTERRUPTED = "write interrupted by a stop signal, not completed";

// Whether a stop signal came after a given moment: taken is the count of
// stop signals that the handler keeps, since its value at that moment.
class stop_watch {
  public:
    // Never stopped.
    stop_watch() = default;
    // From now on.
    explicit stop_watch(const std::atomic<unsigned>& taken)
        : taken_(&taken), since_(taken.load()) {}
    bool stopped() const { return taken_ != nullptr && taken_->load() != since_; }

  private:
    const std::atomic<unsigned>* taken_ = nullptr;
    unsigned since_ = 0;
};

class output_file {
  public:
    enum class mode { append, replace };

    output_file() = default;
    // Takes over fd, open for writing.
    explicit output_file(int fd) : fd_(fd) {}
    output_file(const output_file&) = delete;
    output_file& operator=(const output_file&) = delete;
    ~output_file();

    // Opens path for writing, created if missing; false with the reason set.
    // A named pipe is waited on until a reader opens it or a signal comes
    // (errno is then EINTR).
    bool open(const std::string& path, mode how, std::string& reason);
    // Opens standard output, a description of its own where it is a pipe, so
    // that its waits change nothing for whoever shares it; false with the
    // reason set.
    bool open_standard_output(std::string& reason);
    bool is_open() const { return fd_ >= 0; }
    // Writes all count bytes, waiting for a slow reader as told above, a
    // stop signal told by stops; false with the reason set.
    bool write_all(const std::uint8_t* bytes, std::size_t count, const stop_watch& stops,
                   std::string& reason);
    // Closes the file; false with the reason set when the last writes failed there.
    bool close(std::string& reason);

  private:
    bool wait_for_room(const stop_watch& stops, std::string& reason) const;

    int fd_ = -1;
    bool socket_ = false;
};

// Writes count bytes to path whole or not at all: into a new file beside it
// that then takes its name, so that what path held stays until the new file
// is complete. What is not a regular file (a pipe, a device) is written as
// it stands; a named pipe without a reader is waited on as for a slow
// reader. A link planted in a sticky folder (boardsim/sticky_folder.h)
// and a link to a missing file are refused. False with the reason set.
bool replace_whole(const std::string& path, const std::uint8_t* bytes, std::size_t count,
                   const stop_watch& stops, std::string& reason);

// Whether replace_whole can write path, without changing what it holds: the
// links on the way are judged, an existing file is opened and closed, and
// the new file beside it is made and removed.
bool can_write(const std::string& path, std::string& reason);

// Why path may not be followed, when it leads through a link planted in a
// sticky folder; empty when it does not.
std::string planted_link_reason(const std::string& path);

} // namespace boardtools
