// --record: every command byte read, appended raw to a file. The bytes are
// gathered in a buffer and written when it is full, when the board goes
// quiet and at exit, the board waiting meanwhile for a slow reader
// (boardsim/output_file.h tells when a stop signal ends that). A write
// that fails is told once, with the system's reason, and recording stops
// there: serving goes on without it.
#pragma once

#include "boardsim/output_file.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace boardtools {

class recording {
  public:
    // Opens path to append to, unless it leads through a link planted in a
    // sticky folder (boardsim/sticky_folder.h); false after saying why not
    // on standard error.
    bool open(const std::string& path);
    // False without --record, and once a write has failed.
    bool active() const { return file_.is_open(); }
    // stops ends a write that waits on the record's reader, here and below.
    void append(const std::uint8_t* bytes, std::size_t count, const stop_watch& stops);
    // Writes out what the buffer holds.
    void flush(const stop_watch& stops);
    // Flushes and closes; false when any write of the record failed.
    bool finish(const stop_watch& stops);

  private:
    void fail(const std::string& reason);

    std::string path_;
    output_file file_;
    std::vector<std::uint8_t> buffer_;
    bool failed_ = false;
};

} // namespace boardtools
