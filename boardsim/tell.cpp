#include "boardsim/tell.h"

#include "platform/reason.h"

#include <cstdio>

namespace boardtools {

namespace {

void tell(const char* subject, const char* name, const char* reason) {
    if (name != nullptr)
        std::fprintf(stderr, "boardsim: %s %s: %s\n", subject, name, reason);
    else
        std::fprintf(stderr, "boardsim: %s: %s\n", subject, reason);
}

} // namespace

void tell_failure(const char* subject, const char* name, const failure& failed) {
    tell(subject, name, reason_text(failed));
}

void tell_failure(const char* subject, const char* name, const std::string& reason) {
    tell(subject, name, reason.c_str());
}

} // namespace boardtools
