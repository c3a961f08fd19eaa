#include "boardsim/options.h"

#include <charconv>
#include <string_view>

namespace {

constexpr const char* USAGE =
    R"(usage: boardsim [--window PATH] [--png FILE] [--record FILE] [--trace] [--rate N]
                [--stall N:MS] [--stats] [--view] [-- COMMAND [ARGS...]]

Emulates the board on a simulated window: reads the command ring, answers on
the output and error rings, keeps the palette and the picture.

  --window PATH   serve this window (default: $BOARD_WINDOW, else the per-user
                  window); a missing one is created
  --png FILE      write the picture as a PNG on each "DI 1" and at exit
  --record FILE   append every command byte read to FILE, raw
  --trace         print the decoded traffic on standard error, one line per
                  command line, row packet or group of raw bytes
  --rate N        read at most N command bytes a second
  --stall N:MS    after every N command bytes read, stop reading for MS ms
  --stats         at exit, print on standard error the command bytes read and
                the seconds from the first to the last of them:
                "boardsim: stats: bytes=N seconds=T"
  --view          show the frame live in a window on the display, its title
                  telling the display state, the mode and the rows received;
                  with -- COMMAND it stays open after COMMAND has ended;
                  closing it stops boardsim as SIGINT does
  --help          print this text and exit

With -- COMMAND, boardsim makes a private window (with --window: uses that
one and keeps it), runs COMMAND with BOARD_WINDOW naming it, serves until
COMMAND has ended and the command ring is empty, and exits with COMMAND's
status (128+n when it died of signal n). Ctrl-C in the terminal reaches
COMMAND directly; SIGINT or SIGTERM sent to boardsim is passed on to it.
Without --, boardsim serves until SIGINT or SIGTERM, then exits 0.

Text mode: lines of at most 255 characters, each ending in "\n" (a "\r" just
before it is ignored).
  LUT i r,g,b   palette entry i (0-255) becomes r,g,b (each 0-15)
  DI 0, DI 1    display off, on
  CX            enter binary mode
  CA            accepted; does nothing in text mode
  (empty line)  accepted; does nothing
  ST            answer "ST mode=M display=D rows=N bytes=N dropped=N" on the
                output ring
Any other line is answered "ERR <what>: <line>" on the error ring.

Binary mode, between row packets:
  0xD9          starts a row packet: y, first_x, last_x (16 bits each, low
                byte first), then runs up to (last_x-first_x+1) mod 65536
                pixels: control k 0x00-0x7F repeats the next value k+1 times,
                0x80-0xFF is followed by k-0x7F values. A run that goes past
                the count is read whole, the excess pixels dropped, and the
                packet ends with it.
  "CA\n"        ends binary mode wherever it stands between packets, in the
                middle of raw data too: raw data cannot carry these three
                bytes in a row. Inside a packet they are packet data.
                A "C" or "CA" is held until the next byte shows whether "CA\n"
                is complete; when the sequence breaks, the held bytes are
                echoed as raw data and the byte that broke it is taken afresh.
  other bytes   raw data, echoed back on the output ring.
)";

bool parse_number(std::string_view text, std::uint64_t& value) {
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    return error == std::errc{} && stop == end;
}

bool take_path(std::string_view text, std::string& path) {
    path = text;
    return !text.empty();
}

bool take_rate(std::string_view text, options& parsed) {
    return parse_number(text, parsed.rate) && parsed.rate > 0;
}

bool take_stall(std::string_view text, options& parsed) {
    const auto colon = text.find(':');
    std::uint64_t ms = 0;
    if (colon == std::string_view::npos ||
        !parse_number(text.substr(0, colon), parsed.stall_every) ||
        !parse_number(text.substr(colon + 1), ms) || parsed.stall_every == 0)
        return false;
    parsed.stall_for = std::chrono::milliseconds(ms);
    return true;
}

struct value_option {
    std::string_view name;
    const char* value; // what the value must be, for the complaint
    bool (*take)(std::string_view text, options& parsed);
};

constexpr value_option VALUE_OPTIONS[] = {
    {"--window", "a path", [](std::string_view t, options& o) { return take_path(t, o.window); }},
    {"--png", "a file name", [](std::string_view t, options& o) { return take_path(t, o.png); }},
    {"--record", "a file name",
     [](std::string_view t, options& o) { return take_path(t, o.record); }},
    {"--rate", "a number above 0", take_rate},
    {"--stall", "N:MS with N above 0", take_stall},
};

const value_option* find_value_option(std::string_view name) {
    for (const value_option& option : VALUE_OPTIONS)
        if (option.name == name)
            return &option;
    return nullptr;
}

} // namespace

parse_outcome parse_options(int argc, char** argv, options& parsed, std::string& problem) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const value_option* option = find_value_option(arg);
        if (arg == "--help")
            return parse_outcome::help;
        if (arg == "--trace") {
            parsed.trace = true;
        } else if (arg == "--stats") {
            parsed.stats = true;
        } else if (arg == "--view") {
            parsed.view = true;
        } else if (arg == "--") {
            if (i + 1 == argc) {
                problem = "-- needs a COMMAND";
                return parse_outcome::bad;
            }
            parsed.command.assign(argv + i + 1, argv + argc);
            parsed.command.push_back(nullptr);
            return parse_outcome::run;
        } else if (option != nullptr) {
            if (i + 1 == argc || !option->take(argv[i + 1], parsed)) {
                problem = std::string(arg) + " needs " + option->value;
                return parse_outcome::bad;
            }
            ++i;
        } else {
            problem = "unknown argument " + std::string(arg);
            return parse_outcome::bad;
        }
    }
    return parse_outcome::run;
}

void print_usage(std::FILE* stream) {
    std::fputs(USAGE, stream);
}
