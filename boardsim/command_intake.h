// What becomes of the command bytes read: appended to the record, fed to
// the model, and the picture written when they turn the display on. A
// write that waits on its reader counts the stop signals
// (boardsim/output_file.h) from when the outputs were opened, and at exit
// from when the last writes began: the signals that ended the serving do
// not end those.
#pragma once

#include "boardsim/board.h"
#include "boardsim/output_file.h"
#include "boardsim/picture_output.h"
#include "boardsim/recording.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace boardtools {

class command_intake {
  public:
    // png empty: no picture; trace nullptr: no trace lines.
    command_intake(board& model, const std::string& png, std::FILE* trace);

    // Opens the record file (record empty: none) and checks that the picture
    // file can be written; false after saying why not on standard error.
    bool open_outputs(const std::string& record);
    void take(const std::uint8_t* bytes, std::size_t count);
    // The board has gone quiet: what was read so far reaches the record and the trace.
    void quiet();
    // Writes out the record, the trace and the picture; false when a write
    // of the record or the picture failed at any time.
    bool finish();

  private:
    void check_trace();

    board& model_;
    stop_watch stops_;
    recording record_;
    picture_output picture_;
    std::FILE* trace_;
};

} // namespace boardtools
