#include "boardsim/picture_output.h"

#include "boardsim/output_file.h"
#include "boardsim/picture.h"

#include <utility>
#include <vector>

namespace boardtools {

picture_output::picture_output(std::string path, std::FILE* trace)
    : path_(std::move(path)), trace_(trace) {}

bool picture_output::check() const {
    std::string reason;
    if (path_.empty() || to_standard_output() || can_write(path_, reason))
        return true;
    std::fprintf(stderr, "boardsim: png %s: %s\n", path_.c_str(), reason.c_str());
    return false;
}

void picture_output::display_turned_on(const board& model) {
    // Standard output takes one picture, the last.
    if (!to_standard_output())
        write_out(model, true);
}

void picture_output::show(const board& model) {
    write_out(model, false);
}

void picture_output::write_out(const board& model, bool asked) {
    if (path_.empty() || failed_)
        return;
    const char* path = path_.c_str();
    const frame_store& frame = model.frame();
    if (frame.width() == 0) {
        // A load without rows: said once, as the file may hold an earlier picture.
        const bool tell = trace_ != nullptr || (asked && !told_empty_);
        if (tell)
            std::fprintf(trace_ != nullptr ? trace_ : stderr,
                         "boardsim: png %s: nothing drawn, no picture written\n", path);
        told_empty_ = told_empty_ || asked;
        return;
    }
    std::string reason;
    if (!write(model, reason)) {
        std::fprintf(stderr, "boardsim: png %s: %s\n", path, reason.c_str());
        failed_ = true;
        return;
    }
    if (trace_ != nullptr)
        std::fprintf(trace_, "boardsim: png %s %dx%d\n", path, frame.width(), frame.height());
}

bool picture_output::write(const board& model, std::string& reason) const {
    if (!to_standard_output())
        return write_picture(path_, model, reason);
    std::vector<std::uint8_t> png;
    output_file out;
    return encode_picture(model, png, reason) && out.open_standard_output(reason) &&
           out.write_all(png.data(), png.size(), reason) && out.close(reason);
}

} // namespace boardtools
