#include "boardsim/command_intake.h"

namespace boardtools {

command_intake::command_intake(board& model, const std::string& png, std::FILE* trace)
    : model_(model), picture_(png, trace) {}

bool command_intake::open_outputs(const std::string& record) {
    return (record.empty() || record_.open(record)) && picture_.check();
}

void command_intake::take(const std::uint8_t* bytes, std::size_t count) {
    if (record_.active())
        record_.append(bytes, count);
    model_.feed(bytes, count);
    if (model_.take_display_turned_on())
        picture_.display_turned_on(model_);
}

void command_intake::quiet() {
    record_.flush();
    model_.flush_trace();
}

bool command_intake::finish() {
    model_.flush_trace();
    const bool recorded = record_.finish();
    picture_.show(model_);
    return recorded && picture_.written();
}

} // namespace boardtools
