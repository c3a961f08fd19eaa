// --png: the picture written on each "DI 1" and at exit, or to standard
// output once, at exit. Whether the file can be written is checked before
// serving; a write that fails later is told once, with the system's reason,
// and no picture is written after it.
#pragma once

#include "boardsim/board.h"
#include "boardsim/options.h"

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
    // The display was turned on ("DI 1"): the picture of model goes to the file.
    void display_turned_on(const board& model);
    // Writes the picture of model at exit, unless there is no file or a write failed.
    void show(const board& model);
    void stop_trace() { trace_ = nullptr; }
    // False once a write has failed.
    bool written() const { return !failed_; }

  private:
    // Nothing drawn yet, there is no picture to write: asked (by a "DI 1")
    // says so once, the trace each time.
    void write_out(const board& model, bool asked);
    bool to_standard_output() const { return path_ == PNG_TO_STANDARD_OUTPUT; }
    bool write(const board& model, std::string& reason) const;

    std::string path_;
    std::FILE* trace_;
    bool failed_ = false;
    bool told_empty_ = false;
};

} // namespace boardtools
