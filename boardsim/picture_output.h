// --png: the picture written on each "DI 1" and at exit. Whether the file
// can be written is checked before serving; a write that fails later is
// told once, with the system's reason, and no picture is written after it.
#pragma once

#include "boardsim/board.h"

#include <cstdio>
#include <string>

namespace boardtools {

class picture_output {
  public:
    // path empty: no picture. Trace lines go to trace unless it is nullptr.
    picture_output(std::string path, std::FILE* trace);

    // Whether the picture file can be written, without touching one that
    // exists; false after saying why not on standard error.
    bool check() const;
    // Writes the picture of model, unless there is no file or a write failed.
    // Nothing drawn yet, there is no picture to write: display_turned_on (a
    // "DI 1" asked for one) says so once, the trace each time.
    void show(const board& model, bool display_turned_on);
    void stop_trace() { trace_ = nullptr; }
    // False once a write has failed.
    bool written() const { return !failed_; }

  private:
    std::string path_;
    std::FILE* trace_;
    bool failed_ = false;
    bool told_empty_ = false;
};

} // namespace boardtools
