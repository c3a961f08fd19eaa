#include "boardsim/picture_output.h"

#include "boardsim/picture.h"
#include "boardsim/tell.h"

#include <sys/stat.h>
#include <utility>

namespace boardtools {

namespace {

// What replace_whole writes whole: a regular file, or a new one.
bool replaced_whole(const std::string& path) {
    struct stat found {};
    return ::stat(path.c_str(), &found) != 0 || S_ISREG(found.st_mode);
}

} // namespace

picture_output::picture_output(std::string path, std::FILE* trace)
    : path_(std::move(path)), trace_(trace) {}

bool picture_output::check() {
    if (path_.empty())
        return true;
    std::string reason;
    if (!to_standard_output() && !can_write(path_, reason)) {
        tell_failure("png", path_.c_str(), reason);
        return false;
    }
    writer_.emplace(path_, !to_standard_output() && replaced_whole(path_), trace_);
    return true;
}

void picture_output::display_turned_on(const board& model, const stop_watch& stops) {
    // Standard output takes one picture, the last.
    if (!to_standard_output())
        write_out(model, true, stops);
}

void picture_output::show(const board& model, const stop_watch& stops) {
    if (!writer_)
        return;
    // First, so that what the file holds is known.
    writer_->wait_all();
    write_out(model, to_standard_output(), stops);
    writer_->wait_all();
}

void picture_output::stop_trace() {
    trace_ = nullptr;
    if (writer_)
        writer_->stop_trace();
}

bool picture_output::written() {
    return !writer_ || !writer_->failed();
}

void picture_output::write_out(const board& model, bool asked, const stop_watch& stops) {
    if (!writer_ || writer_->failed())
        return;
    if (model.frame().width() == 0) {
        // A load without rows: said once, as the file may hold an earlier picture.
        const bool tell = trace_ != nullptr || (asked && !told_empty_);
        if (tell)
            std::fprintf(trace_ != nullptr ? trace_ : stderr,
                         "boardsim: png %s: nothing drawn, no picture written\n", path_.c_str());
        told_empty_ = told_empty_ || asked;
        return;
    }
    frame_snapshot shown = snapshot_of(model);
    // At exit, a file that shows the frame already is left as it is.
    if (!asked && writer_->holds(shown))
        return;
    writer_->write(std::move(shown), stops);
}

} // namespace boardtools
