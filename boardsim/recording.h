// --record: every command byte read, appended raw to a file. The bytes are
// gathered in a buffer and written when it is full, when the board goes
// quiet and at exit. A write that fails is told once, with the system's
// reason, and recording stops there: serving goes on without it.
#pragma once

#include "boardsim/output_file.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace boardtools {

class recording {
  public:
    // Opens path to append to; false after saying why not on standard error.
    bool open(const std::string& path);
    // False without --record, and once a write has failed.
    bool active() const { return file_.is_open(); }
    void append(const std::uint8_t* bytes, std::size_t count);
    // Writes out what the buffer holds.
    void flush();
    // Flushes and closes; false when any write of the record failed.
    bool finish();

  private:
    void fail(const std::string& reason);

    std::string path_;
    output_file file_;
    std::vector<std::uint8_t> buffer_;
    bool failed_ = false;
};

} // namespace boardtools
