// boardpic: turns any common picture into the 8-bit BMP that shows it best
// on the board.
#include "boardpic/conversion.h"
#include "boardpic/decode.h"
#include "boardpic/options.h"
#include "boardpic/output.h"
#include "platform/linux/standard_streams.h"
#include "tools_version.h"

#include <cstdio>
#include <exception>

using namespace boardtools;

namespace {

constexpr int FAILED = 1;
constexpr int BAD_USAGE = 2;

// Hands back the exit status, so that a caller can report and leave in one return statement.
int tell_failure(const std::string& name, const std::string& reason) {
    std::fprintf(stderr, "boardpic: %s: %s\n", name.c_str(), reason.c_str());
    return FAILED;
}

int bad_usage(const std::string& problem) {
    std::fprintf(stderr, "boardpic: %s\n", problem.c_str());
    print_usage_line(stderr);
    return BAD_USAGE;
}

// Decodes, converts and writes, stopping at the first step that fails. Writing comes last, so a
// picture that cannot be decoded leaves OUT untouched.
int convert(const options& opts, const char* program) {
    std::string reason;
    if (!start_decoder(program, reason))
        return tell_failure("libvips", reason);
    // No option sets tallest, so it keeps its 4096. Whichever limit asks for more narrowing
    // decides: at the default width a 2000 x 10000 picture is shrunk by 10000 / 4096, about 2.44,
    // and comes out 4096 tall and about 819 wide.
    decode_request request;
    request.widest = opts.width;
    request.background = opts.background;
    rgb_picture picture;
    if (!decode_picture(opts.in.c_str(), request, picture, reason))
        return tell_failure(opts.in, reason);
    const std::vector<std::uint8_t> bmp = board_bmp(picture);
    // An empty name can only mean that OUT was not given, since parse_options refuses an empty
    // word.
    const bool written =
        opts.out.empty() ? write_standard_output(bmp, reason) : write_whole(opts.out, bmp, reason);
    if (!written)
        return tell_failure(opts.out.empty() ? "standard output" : opts.out, reason);
    return 0;
}

int run(int argc, char** argv) {
    options opts;
    std::string problem;
    // Help and version end the run here with status 0, before libvips is started.
    switch (parse_options(argc, argv, opts, problem)) {
    case parse_outcome::help:
        print_help(stdout);
        return 0;
    case parse_outcome::version:
        std::printf("boardpic %s\n%s", TOOLS_RELEASE, TOOLS_NOTICE);
        return 0;
    case parse_outcome::bad:
        return bad_usage(problem);
    case parse_outcome::run:
        break;
    }
    // Asked before the conversion, so that a terminal is refused without decoding anything.
    if (opts.out.empty() && standard_output_is_terminal())
        return bad_usage("without OUT the BMP goes to standard output, which must be a file or a "
                         "pipe, not a terminal");
    return convert(opts, argv[0]);
}

} // namespace

// What cannot be had (memory for a picture) is thrown; the run ends here
// with one line, and nothing written.
int main(int argc, char** argv) {
    if (!open_standard_streams())
        return FAILED;
    try {
        return run(argc, argv);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "boardpic: %s\n", failure.what());
        return FAILED;
    }
}
