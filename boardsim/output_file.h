// The files boardsim writes its outputs to (the record, the picture), each
// write checked, with the system's reason when one fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace boardtools {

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
    bool open(const std::string& path, mode how, std::string& reason);
    // Opens a descriptor of its own on standard output; false with the reason set.
    bool open_standard_output(std::string& reason);
    bool is_open() const { return fd_ >= 0; }
    // Writes all count bytes; false with the reason set.
    bool write_all(const std::uint8_t* bytes, std::size_t count, std::string& reason);
    // Closes the file; false with the reason set when the last writes failed there.
    bool close(std::string& reason);

  private:
    int fd_ = -1;
};

// Writes count bytes to path whole or not at all: into a new file beside it
// that then takes its name, so that what path held stays until the new file
// is complete. What is not a regular file (a pipe, a device) is written as
// it stands. False with the reason set.
bool replace_whole(const std::string& path, const std::uint8_t* bytes, std::size_t count,
                   std::string& reason);

// Whether path can be opened for writing, without changing what it holds: an
// existing file is opened and closed, a missing one is created and removed.
bool can_write(const std::string& path, std::string& reason);

} // namespace boardtools
