#include "link/window.h"

#include "platform/console.h"

namespace boardtools {

void tell_window_failure(const char* program, const failure& failed) {
    write_text(stream::error, program);
    write_text(stream::error, ": window ");
    write_text(stream::error, failed.what);
    write_text(stream::error, ": ");
    write_text(stream::error, failed.why);
    write_text(stream::error, "\n");
}

} // namespace boardtools
