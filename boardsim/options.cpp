#include "boardsim/options.h"

#include "boardsim/view.h"
#include "platform/linux/option_words.h"

#include <charconv>
#include <getopt.h>
#include <string_view>
#include <unistd.h>

namespace boardtools {

namespace {

constexpr const char* USAGE_LINE =
    "usage: boardsim [OPTIONS] [-- COMMAND [ARGS...]]; boardsim --help tells more\n";

constexpr const char* WITHOUT_VIEW =
    "\nThis boardsim was built without SDL2: --view only says so, status 1.\n";

constexpr const char* HELP =
    R"(usage: boardsim [OPTIONS] [-- COMMAND [ARGS...]]
       boardsim --help | -h | --version

Emulates the board on a simulated window: reads the command ring, answers on
the output and error rings, keeps the palette and the picture. With -- COMMAND
it runs COMMAND with BOARD_WINDOW naming a private window of its own (or
--window's), serves it until COMMAND has ended and exits with COMMAND's
status; without, it serves the window until Ctrl-C or kill, then exits 0.

  --window PATH   serve this window (default: $BOARD_WINDOW, else the per-user
                  window); a missing one is created
  --memory FILE   serve the window inside FILE, a PC's physical memory image
                  (an emulator's guest RAM file, shared), at the board's
                  address; FILE is never made, resized or otherwise written
  --png FILE      write the picture as a PNG on each "DI 1" and at exit;
                  "--png -" writes it to standard output once, at exit
  --record FILE   append every command byte read to FILE, raw
  --trace         print the decoded traffic on standard error
  --rate N        read at most N command bytes a second (1 to 1000000000)
  --stall N:MS    after every N command bytes read, stop reading for MS ms
                  (N from 1 to 1000000000, MS from 0 to 86400000)
  --stats         at exit, print on standard error the bytes read, the time,
                  the time the ring stood empty and the row packets outside
                  the frame, in one line:
                  "boardsim: stats: bytes=N seconds=T starved=T outside=N"
  --view          show the frame live in a window; q or Esc closes it, f is
                  full screen; with -- COMMAND it stays open once COMMAND
                  has ended
  --scale N       the view's scale, N from 1 to 100 (default: chosen for the
                  picture's width and the screen)
  --help, -h      print this text and exit
  --version       print the version and exit
A value may also follow its option after "=", as in --png=board.png. Options
go before "--". A path may not start with "-": write ./-name. A bad option or
value is told in one line with a usage line, status 2.

man boardsim tells the rest: signals, output files, the view, the board's
commands and their answers, and the row packets.
)";

// The largest values that --rate and --stall take: far beyond any board, and
// small enough that a stall's end stays within the clock's range.
constexpr std::uint64_t COUNT_MAX = 1'000'000'000;
constexpr std::uint64_t STALL_MS_MAX = 86'400'000;
// The largest --scale: a narrow picture on the largest screen.
constexpr std::uint64_t SCALE_MAX = 100;

// A value taken for a path that starts with "-" (other than "-" alone) is
// most likely the next option, or the "--" before the command, that the path
// was forgotten before.
bool looks_like_option(std::string_view text) {
    return text.size() > 1 && text.front() == '-';
}

// A decimal number from low to high, digits only.
bool parse_number(std::string_view text, std::uint64_t low, std::uint64_t high,
                  std::uint64_t& value) {
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    return error == std::errc{} && stop == end && value >= low && value <= high;
}

bool take_path(std::string_view text, std::string& path) {
    path = text;
    return !text.empty() && !looks_like_option(text);
}

bool take_rate(std::string_view text, options& parsed) {
    return parse_number(text, 1, COUNT_MAX, parsed.rate);
}

bool take_scale(std::string_view text, options& parsed) {
    std::uint64_t scale = 0;
    if (!parse_number(text, 1, SCALE_MAX, scale))
        return false;
    parsed.scale = static_cast<int>(scale);
    return true;
}

bool take_stall(std::string_view text, options& parsed) {
    const auto colon = text.find(':');
    std::uint64_t ms = 0;
    if (colon == std::string_view::npos ||
        !parse_number(text.substr(0, colon), 1, COUNT_MAX, parsed.stall_every) ||
        !parse_number(text.substr(colon + 1), 0, STALL_MS_MAX, ms))
        return false;
    parsed.stall_for = std::chrono::milliseconds(ms);
    return true;
}

// getopt_long's codes for the options without a short form.
enum option_code : int {
    WINDOW = 256,
    PNG,
    RECORD,
    TRACE,
    RATE,
    STALL,
    STATS,
    VERSION,
    VIEW,
    SCALE,
    MEMORY
};
constexpr int HELP_CODE = 'h';

constexpr option LONG_OPTIONS[] = {
    {"window", required_argument, nullptr, WINDOW},
    {"png", required_argument, nullptr, PNG},
    {"record", required_argument, nullptr, RECORD},
    {"trace", no_argument, nullptr, TRACE},
    {"rate", required_argument, nullptr, RATE},
    {"stall", required_argument, nullptr, STALL},
    {"stats", no_argument, nullptr, STATS},
    {"help", no_argument, nullptr, HELP_CODE},
    {"version", no_argument, nullptr, VERSION},
    {"view", no_argument, nullptr, VIEW},
    {"scale", required_argument, nullptr, SCALE},
    {"memory", required_argument, nullptr, MEMORY},
    {nullptr, 0, nullptr, 0},
};

// "+": stop at the first word that is not an option, which is then a stray
// word unless "--" stood before it. ":": a missing value is told apart.
constexpr const char* SHORT_OPTIONS = "+:h";

struct value_option {
    int code;
    bool (*take)(std::string_view text, options& parsed);
};

constexpr value_option VALUE_OPTIONS[] = {
    {WINDOW, [](std::string_view t, options& o) { return take_path(t, o.window); }},
    {PNG, [](std::string_view t, options& o) { return take_path(t, o.png); }},
    {RECORD, [](std::string_view t, options& o) { return take_path(t, o.record); }},
    {MEMORY, [](std::string_view t, options& o) { return take_path(t, o.memory); }},
    {RATE, take_rate},
    {STALL, take_stall},
    {SCALE, take_scale},
};

// What the value of an option must be, for the complaint.
std::string value_wanted(int code) {
    const std::string count = "from 1 to " + std::to_string(COUNT_MAX);
    switch (code) {
    case WINDOW:
    case MEMORY:
        return "a path";
    case RATE:
        return "a number " + count;
    case SCALE:
        return "a number from 1 to " + std::to_string(SCALE_MAX);
    case STALL:
        return "N:MS, N " + count + " and MS from 0 to " + std::to_string(STALL_MS_MAX);
    default:
        return "a file name";
    }
}

const value_option* find_value_option(int code) {
    for (const value_option& option : VALUE_OPTIONS)
        if (option.code == code)
            return &option;
    return nullptr;
}

// Why the value text of the option code was refused.
std::string bad_value(int code, std::string_view text) {
    const std::string wanted = long_name(LONG_OPTIONS, code) + " needs " + value_wanted(code);
    if (code != WINDOW && code != PNG && code != RECORD && code != MEMORY)
        return wanted;
    if (!looks_like_option(text))
        return wanted;
    // The path forgotten before the command: no file is named so.
    if (text == "--")
        return wanted + " before --";
    const std::string value(text);
    return wanted + ", not " + value + " (a file whose name starts with - is given as ./" + value +
           ")";
}

// What the options ask of each other and of standard output.
bool check_combination(const options& parsed, std::string& problem) {
    if (parsed.scale != 0 && !parsed.view)
        problem = "--scale needs --view";
    else if (parsed.png == PNG_TO_STANDARD_OUTPUT && isatty(STDOUT_FILENO))
        problem = "--png - needs standard output to be a file or a pipe, not a terminal";
    return problem.empty();
}

} // namespace

parse_outcome parse_options(int argc, char** argv, options& parsed, std::string& problem) {
    for (;;) {
        const int before = optind;
        const int code = getopt_long(argc, argv, SHORT_OPTIONS, LONG_OPTIONS, nullptr);
        if (code == -1) {
            // getopt_long steps over a "--" that ends the options, and over nothing else.
            const bool command_follows = optind > before;
            if (!command_follows && optind < argc) {
                problem = "unknown argument " + std::string(argv[optind]);
                return parse_outcome::bad;
            }
            if (command_follows && optind == argc) {
                problem = "-- needs a COMMAND";
                return parse_outcome::bad;
            }
            if (!parsed.window.empty() && !parsed.memory.empty()) {
                problem = "--window and --memory name two windows: give one";
                return parse_outcome::bad;
            }
            if (command_follows) {
                parsed.command.assign(argv + optind, argv + argc);
                parsed.command.push_back(nullptr);
            }
            return check_combination(parsed, problem) ? parse_outcome::run : parse_outcome::bad;
        }
        if (code == '?') {
            problem = unknown_option(LONG_OPTIONS, optopt, argv[optind - 1]);
            return parse_outcome::bad;
        }
        const value_option* value = find_value_option(code == ':' ? optopt : code);
        if (value != nullptr && code == ':') {
            problem = long_name(LONG_OPTIONS, value->code) + " needs " + value_wanted(value->code);
            return parse_outcome::bad;
        }
        if (value != nullptr && !value->take(optarg, parsed)) {
            problem = bad_value(value->code, optarg);
            return parse_outcome::bad;
        }
        if (code == HELP_CODE)
            return parse_outcome::help;
        if (code == VERSION)
            return parse_outcome::version;
        if (code == TRACE)
            parsed.trace = true;
        if (code == STATS)
            parsed.stats = true;
        if (code == VIEW)
            parsed.view = true;
    }
}

void print_help(std::FILE* stream) {
    std::fputs(HELP, stream);
    if (!VIEW_BUILT)
        std::fputs(WITHOUT_VIEW, stream);
}

void print_usage_line(std::FILE* stream) {
    std::fputs(USAGE_LINE, stream);
}

} // namespace boardtools
