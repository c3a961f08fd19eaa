#include "platform/console.h"

#include <cerrno>
#include <cstdio>
#include <poll.h>
#include <unistd.h>

namespace boardtools {

namespace {

constexpr int WAIT_FOREVER = -1;

// The first failure to write standard output, 0 while there was none: the
// stream keeps only that one failed, and errno is right only just after.
int output_error = 0;

std::FILE* file_of(stream to) {
    return to == stream::output ? stdout : stderr;
}

void note_failure(std::FILE* written) {
    if (written == stdout && output_error == 0 && std::ferror(stdout) != 0)
        output_error = errno != 0 ? errno : EIO;
}

// Standard input through stdio, which writes standard output out before it
// reads. A descriptor that someone else left non-blocking has nothing yet
// rather than an error: it is waited on as a blocking one would be.
class stdio_input final : public input_source {
  public:
    int read_byte() override {
        for (;;) {
            const int c = std::getc(stdin);
            if (c != EOF)
                return c;
            if (std::ferror(stdin) == 0)
                return INPUT_END;
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                error_ = errno;
                return INPUT_ERROR;
            }
            std::clearerr(stdin);
            pollfd input{STDIN_FILENO, POLLIN, 0};
            static_cast<void>(poll(&input, 1, WAIT_FOREVER));
        }
    }
    failure read_failure() override { return {"read", error_}; }

  private:
    int error_ = 0;
};

} // namespace

void write_bytes(stream to, const char* bytes, std::size_t count) {
    std::fwrite(bytes, 1, count, file_of(to));
    note_failure(file_of(to));
}

void write_text(stream to, std::string_view text) {
    write_bytes(to, text.data(), text.size());
}

void write_char(stream to, char c) {
    std::putc(c, file_of(to));
    note_failure(file_of(to));
}

result<void> finish_output() {
    std::fflush(stdout);
    note_failure(stdout);
    if (output_error == 0)
        return {};
    return failure{"write", output_error};
}

input_source& standard_input() {
    static stdio_input input;
    return input;
}

} // namespace boardtools
