// The pictures of --png, encoded and written by a thread of their own, so
// that the board goes on reading while one is written. Each is the frame
// as it was when it was asked for (a snapshot), and they are written in
// the order asked.
//
// A file that is replaced whole shows one picture at a time: a picture
// asked for while another waits for its turn takes that one's place, and
// the file still shows only pictures of the frame at a "DI 1", ending with
// the last asked for. A pipe or a device takes every picture: there the
// asking waits for the turn of the one before. Either way at most one
// picture waits while one is written.
#pragma once

#include "boardsim/output_file.h"
#include "boardsim/picture.h"

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace boardtools {

class picture_writer {
  public:
    // path as --png gives it ("-": standard output); whole: path is a file
    // replaced whole (replace_whole). Trace lines go to trace unless it is
    // nullptr.
    picture_writer(std::string path, bool whole, std::FILE* trace);
    // Waits for what was asked for.
    ~picture_writer();
    picture_writer(const picture_writer&) = delete;
    picture_writer& operator=(const picture_writer&) = delete;

    // Asks for shown to be written; stops ends its writing when that waits
    // on a reader (boardsim/output_file.h). Nothing is written once a write
    // has failed.
    void write(frame_snapshot shown, const stop_watch& stops);
    // Waits until every picture asked for is written or has failed.
    void wait_all();
    // Whether shown is what the file holds already, written whole.
    bool holds(const frame_snapshot& shown);
    bool failed();
    void stop_trace();

  private:
    struct request {
        frame_snapshot shown;
        stop_watch stops;
    };

    void run();
    bool write_one(const request& asked, std::string& reason) const;
    // With the lock held: says why the writing stops, once.
    void fail(const std::string& reason);

    const std::string path_;
    const bool whole_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<request> waiting_;
    bool busy_ = false;
    bool failed_ = false;
    bool ending_ = false;
    std::optional<frame_snapshot> written_;
    std::FILE* trace_;
    // Started at the first picture, once any command has been started.
    std::thread thread_;
};

} // namespace boardtools
