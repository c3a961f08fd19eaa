#include "tests/support/captured_output.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>

namespace {

std::FILE* stdio_stream(int stream) {
    return stream == STDERR_FILENO ? stderr : stdout;
}

} // namespace

captured_output::captured_output(int stream) : stream_(stream) {
    std::string name =
        (std::filesystem::temp_directory_path() / "boardtest-output-XXXXXX").string();
    file_ = mkostemp(name.data(), O_CLOEXEC);
    if (file_ < 0)
        throw std::runtime_error("mkstemp failed");
    unlink(name.c_str());
    std::fflush(stdio_stream(stream_));
    saved_ = fcntl(stream_, F_DUPFD_CLOEXEC, 0);
    if (saved_ < 0 || dup2(file_, stream_) < 0)
        throw std::runtime_error("cannot redirect the stream");
}

captured_output::~captured_output() {
    give_back();
    if (file_ >= 0)
        close(file_);
}

void captured_output::give_back() {
    if (saved_ < 0)
        return;
    std::fflush(stdio_stream(stream_));
    dup2(saved_, stream_);
    close(saved_);
    saved_ = -1;
}

std::string captured_output::taken() {
    give_back();
    std::string text;
    char chunk[4096];
    ssize_t n = 0;
    for (off_t at = 0; (n = pread(file_, chunk, sizeof chunk, at)) > 0; at += n)
        text.append(chunk, static_cast<std::size_t>(n));
    return text;
}
