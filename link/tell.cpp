#include "link/tell.h"

#include "platform/console.h"
#include "platform/reason.h"
#include "platform/window_bytes.h"
#include "tools_version.h"

namespace boardtools {

void tell_failure(const char* program, const char* subject, const char* name,
                  const failure& failed) {
    if (program != nullptr) {
        write_text(stream::error, program);
        write_text(stream::error, ": ");
    }
    if (subject != nullptr) {
        write_text(stream::error, subject);
        if (name != nullptr) {
            write_text(stream::error, " ");
            write_text(stream::error, name);
        }
        write_text(stream::error, ": ");
    }
    write_text(stream::error, reason_text(failed));
    write_text(stream::error, "\n");
}

void tell_window_failure(const char* program, const failure& failed) {
    const char* name = window_name();
    tell_failure(program, name != nullptr ? "window" : nullptr, name, failed);
}

void write_version(const char* program, const char* build_note) {
    write_text(stream::output, program);
    write_text(stream::output, " ");
    write_text(stream::output, TOOLS_RELEASE);
    if (build_note != nullptr)
        write_text(stream::output, build_note);
    write_text(stream::output, "\n");
    write_text(stream::output, TOOLS_NOTICE);
}

} // namespace boardtools
