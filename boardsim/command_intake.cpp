#include "boardsim/command_intake.h"

#include "boardsim/signals.h"

namespace boardtools {

command_intake::command_intake(board& model, const std::string& png, std::FILE* trace)
    : model_(model), picture_(png, trace), trace_(trace) {}

// A trace that cannot be written (its reader gone, most often) stops here,
// said once; the board serves on.
void command_intake::check_trace() {
    if (trace_ == nullptr || std::ferror(trace_) == 0)
        return;
    model_.set_trace(nullptr);
    picture_.stop_trace();
    trace_ = nullptr;
    std::fprintf(stderr, "boardsim: --trace: standard error cannot be written; no more trace\n");
}

bool command_intake::open_outputs(const std::string& record) {
    stops_ = stop_watch(serve_signals::stops_taken());
    return (record.empty() || record_.open(record)) && picture_.check();
}

void command_intake::take(const std::uint8_t* bytes, std::size_t count) {
    if (record_.active())
        record_.append(bytes, count, stops_);
    // A "DI 1" shows the frame as it is then, before the bytes after it.
    for (std::size_t i = 0; i < count; ++i) {
        model_.feed(bytes[i]);
        if (model_.take_display_turned_on())
            picture_.display_turned_on(model_, stops_);
    }
    check_trace();
}

void command_intake::quiet() {
    record_.flush(stops_);
    model_.flush_trace();
    check_trace();
}

bool command_intake::finish() {
    stops_ = stop_watch(serve_signals::stops_taken());
    model_.flush_trace();
    const bool recorded = record_.finish(stops_);
    picture_.show(model_, stops_);
    return recorded && picture_.written();
}

} // namespace boardtools
