#include "link/tell.h"

#include "platform/console.h"
#include "platform/reason.h"
#include "platform/window_bytes.h"
#include "tools_version.h"

#include <cstddef>
#include <string_view>

namespace boardtools {

namespace {

// Room for a line of every message but one naming a very long path.
constexpr std::size_t LINE_ROOM = 320;

// A line on standard error gathered and written in one piece where it fits,
// so that it never mixes with another program's on a shared stream (boardsim
// and its bmpload both tell of a window cut short). A longer one goes out in
// pieces of LINE_ROOM.
class error_line {
  public:
    error_line& operator<<(std::string_view part) {
        for (const char c : part) {
            if (length_ == LINE_ROOM)
                write_out();
            bytes_[length_++] = c;
        }
        return *this;
    }
    void write_out() {
        write_bytes(stream::error, bytes_, length_);
        length_ = 0;
    }

  private:
    char bytes_[LINE_ROOM];
    std::size_t length_ = 0;
};

} // namespace

void tell_failure(const char* program, const char* subject, const char* name,
                  const failure& failed) {
    error_line line;
    if (program != nullptr)
        line << program << ": ";
    if (subject != nullptr) {
        line << subject;
        if (name != nullptr)
            line << " " << name;
        line << ": ";
    }
    line << reason_text(failed) << "\n";
    line.write_out();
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
