#include "platform/console.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace boardtools {

namespace {

std::FILE* file_of(stream to) {
    return to == stream::output ? stdout : stderr;
}

// Standard input through stdio, which writes standard output out before it reads.
class stdio_input final : public input_source {
  public:
    int read_byte() override {
        const int c = std::getc(stdin);
        if (c != EOF)
            return c;
        if (std::ferror(stdin) == 0)
            return INPUT_END;
        error_ = errno;
        return INPUT_ERROR;
    }
    const char* error_text() override { return std::strerror(error_); }

  private:
    int error_ = 0;
};

} // namespace

void write_bytes(stream to, const char* bytes, std::size_t count) {
    std::fwrite(bytes, 1, count, file_of(to));
}

void write_text(stream to, std::string_view text) {
    write_bytes(to, text.data(), text.size());
}

void write_char(stream to, char c) {
    std::putc(c, file_of(to));
}

input_source& standard_input() {
    static stdio_input input;
    return input;
}

} // namespace boardtools
