// --png: the picture written on each "DI 1" and at exit, or to standard
// output once, at exit, by a writer of its own (boardsim/picture_writer.h)
// while the board reads on. Whether the file can be written is checked
// before serving; a write that fails later is told once, with the system's
// reason, and no picture is written after it.
#pragma once

#include "boardsim/board.h"
#include "boardsim/options.h"
#include "boardsim/output_file.h"
#include "boardsim/picture_writer.h"

#include <cstdio>
#include <optional>
#include <string>

namespace boardtools {

class picture_output {
  public:
    // path empty: no picture. Trace lines go to trace unless it is nullptr.
    picture_output(std::string path, std::FILE* trace);

    // Whether the picture file can be written, without touching one that
    // exists; false after saying why not on standard error.
    bool check();
    // The display was turned on ("DI 1"): the picture of model goes to the
    // file; stops ends a write that waits on its reader.
    void display_turned_on(const board& model, const stop_watch& stops);
    // Writes the picture of model at exit, unless there is no file, a write
    // failed or the file holds that picture already, and waits until every
    // picture is written.
    void show(const board& model, const stop_watch& stops);
    void stop_trace();
    // False once a write has failed.
    bool written();

  private:
    // Nothing drawn yet, there is no picture to write: asked (by a "DI 1",
    // or for standard output, which would be left empty) says so once, the
    // trace each time.
    void write_out(const board& model, bool asked, const stop_watch& stops);
    bool to_standard_output() const { return path_ == PNG_TO_STANDARD_OUTPUT; }

    std::string path_;
    std::FILE* trace_;
    bool told_empty_ = false;
    // Made by a check that passed.
    std::optional<picture_writer> writer_;
};

} // namespace boardtools
