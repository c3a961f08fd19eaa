/*
 * Turns the command line into an options value: getopt_long walks the options, each value is
 * checked as a number or a colour, and the one or two words left become IN and OUT. Parsing stops
 * at the first help, version or mistake, so parsed is complete only when the outcome is run, and
 * problem is set only when it is bad. getopt_long keeps its place in global variables, so the
 * command line is meant to be parsed once.
 */
#include "boardpic/options.h"
#include "platform/linux/option_words.h"

#include <cctype>
#include <charconv>
#include <getopt.h>
#include <string_view>

namespace boardtools {

namespace {

constexpr const char* USAGE_LINE =
    "usage: boardpic [--background COLOUR] [--width N] IN [OUT]; boardpic --help tells more\n";

// The limits, defaults and colour names are written out here as plain text, so a change to WIDEST,
// NAMED_COLOURS or the option table has to be repeated by hand.
constexpr const char* HELP =
    R"(usage: boardpic [--background COLOUR] [--width N] IN [OUT]
       boardpic --help | -h | --version

Turns the picture IN (JPEG, PNG, GIF, WebP, TIFF, BMP of any kind, and the
other formats libvips reads) into the BMP that bmpload takes and that shows
it best on the board: 8 bits a pixel, uncompressed, stored bottom-up, with
256 palette entries, each as the board shows it (4 bits a channel).

IN is turned upright by its orientation tag, converted to sRGB from the
colour profile it carries, its transparent parts laid on the background,
and narrowed to 1024 pixels wide (or to --width N) when wider, proportions
kept (and further, to fit the board's 4096 rows, when taller than that).
The palette is chosen for the picture among the 4096 colours the board
shows; the picture is dithered by error diffusion against those colours,
then refined pixel by pixel so that, seen as the eye sees a dither (each
pixel with its neighbours), it comes closest to the original; then the
palette is chosen again, also from the colours that pixels still sought,
and the picture dithered and refined once more. A picture
of at most 256 colours that the board shows exactly (each channel a
multiple of 17) comes through pixel for pixel.

The BMP is written to OUT, whole or not at all (into a new file beside it
that then takes its name), or to standard output without OUT, which must
then be a file or a pipe, not a terminal.

  --background COLOUR  lay transparent parts on COLOUR (default white):
                       #rrggbb, #rgb, r,g,b (each 0 to 255), or black,
                       white, grey (gray), red, green, blue, yellow, cyan,
                       magenta
  --width N            narrow the picture to N pixels wide when wider, N
                       from 1 to 1024 (default 1024)
  --help, -h           print this text and exit
  --version            print the version and exit
A value may also follow its option after "=", as in --width=640.

A picture that cannot be read (missing, unreadable, not a picture, damaged
or cut short, a folder, too large) is told in one line naming it, status 1,
and nothing is written. A bad option or value is told in one line with a
usage line, status 2.
)";

struct named_colour {
    const char* name;
    colour value;
};

// Names are matched exactly, in lower case. As in CSS, green is (0, 128, 0), so it differs from
// #0f0, which gives (0, 255, 0).
constexpr named_colour NAMED_COLOURS[] = {
    {"black", {0, 0, 0}},       {"white", {255, 255, 255}}, {"grey", {128, 128, 128}},
    {"gray", {128, 128, 128}},  {"red", {255, 0, 0}},       {"green", {0, 128, 0}},
    {"blue", {0, 0, 255}},      {"yellow", {255, 255, 0}},  {"cyan", {0, 255, 255}},
    {"magenta", {255, 0, 255}},
};

constexpr int HEX_DIGITS_LONG = 6;
constexpr int HEX_DIGITS_SHORT = 3;
constexpr int CHANNELS = 3;

// The whole text must be the number: from_chars skips no spaces and takes no plus sign, and stop
// == end refuses "640px". A number too big for an int comes back as an error. One that fits but is
// out of range has already been stored in value when false is returned, so callers must not use
// value after a failure.
bool parse_number(std::string_view text, int low, int high, int& value, int base = 10) {
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value, base);
    return !text.empty() && error == std::errc{} && stop == end && value >= low && value <= high;
}

// Needed besides parse_number, since from_chars takes a minus sign in base 16 too: without this
// check "#-00000" would pass as black. Empty text counts as hex here and is refused by its length.
bool all_hex(std::string_view text) {
    // The cast matters: isxdigit is undefined for negative values, which a plain char can hold for
    // bytes beyond ASCII.
    for (const char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    return true;
}

bool parse_hex_colour(std::string_view digits, colour& parsed) {
    if (!all_hex(digits) || (digits.size() != HEX_DIGITS_LONG && digits.size() != HEX_DIGITS_SHORT))
        return false;
    // Two digits a channel in the long form, one in the short: "#1af" gives 1, 10 and 15, widened
    // to 17, 170 and 255.
    const std::size_t width = digits.size() / CHANNELS;
    int channel[CHANNELS];
    for (int c = 0; c < CHANNELS; ++c) {
        if (!parse_number(digits.substr(static_cast<std::size_t>(c) * width, width), 0, 255,
                          channel[c], 16))
            return false;
        if (width == 1)
            channel[c] *= 17; // #rgb: each digit twice, as #rrggbb
    }
    parsed = {static_cast<std::uint8_t>(channel[0]), static_cast<std::uint8_t>(channel[1]),
              static_cast<std::uint8_t>(channel[2])};
    return true;
}

// Takes exactly three decimal numbers without spaces, and sets parsed only once all of them are
// good.
bool parse_triple(std::string_view text, colour& parsed) {
    int channel[CHANNELS];
    for (int c = 0; c < CHANNELS; ++c) {
        const std::size_t comma = text.find(',');
        const bool last = c == CHANNELS - 1;
        // A comma must follow the first two numbers and none may follow the third: "1,2" fails at
        // the second number, "1,2,3,4" at the third. An empty part, as in "1,,3", is left for
        // parse_number to refuse.
        if (last != (comma == std::string_view::npos))
            return false;
        if (!parse_number(text.substr(0, comma), 0, 255, channel[c]))
            return false;
        text = last ? std::string_view{} : text.substr(comma + 1);
    }
    parsed = {static_cast<std::uint8_t>(channel[0]), static_cast<std::uint8_t>(channel[1]),
              static_cast<std::uint8_t>(channel[2])};
    return true;
}

// Starts above every character code, so that no long option can be mistaken for 'h' or for the '?'
// and ':' that getopt_long returns on errors.
enum option_code : int { BACKGROUND = 256, WIDTH, VERSION };
constexpr int HELP_CODE = 'h';

// With a null flag getopt_long returns the last field as its code. The row of nulls ends the table
// and must stay last.
constexpr option LONG_OPTIONS[] = {
    {"background", required_argument, nullptr, BACKGROUND},
    {"width", required_argument, nullptr, WIDTH},
    {"help", no_argument, nullptr, HELP_CODE},
    {"version", no_argument, nullptr, VERSION},
    {nullptr, 0, nullptr, 0},
};

// ":": a missing value is told apart from an unknown option.
constexpr const char* SHORT_OPTIONS = ":h";

// Shared by the messages for a missing and for a refused value. Only background and width take
// one, so whatever is not WIDTH is a colour.
std::string value_wanted(int code) {
    if (code == WIDTH)
        return "a number from 1 to " + std::to_string(WIDEST);
    return "a colour: #rrggbb, #rgb, r,g,b or a name (boardpic --help lists them)";
}

} // namespace

// The form is chosen by '#' first, then by a comma; anything else has to be a name, so a bare
// "128" is refused. The colour is left as it was on failure.
bool parse_colour(const std::string& text, colour& parsed) {
    const std::string_view view(text);
    if (view.starts_with('#'))
        return parse_hex_colour(view.substr(1), parsed);
    if (view.find(',') != std::string_view::npos)
        return parse_triple(view, parsed);
    for (const named_colour& named : NAMED_COLOURS) {
        if (view == named.name) {
            parsed = named.value;
            return true;
        }
    }
    return false;
}

parse_outcome parse_options(int argc, char** argv, options& parsed, std::string& problem) {
    for (;;) {
        // The GNU getopt_long moves file names behind the options as it goes, so "IN --width 640
        // OUT" works too, unless POSIXLY_CORRECT is set.
        const int code = getopt_long(argc, argv, SHORT_OPTIONS, LONG_OPTIONS, nullptr);
        if (code == -1)
            break;
        if (code == '?') {
            problem = unknown_option(LONG_OPTIONS, optopt, argv[optind - 1]);
            return parse_outcome::bad;
        }
        // The returned code is ':' here, so the option that lacks its value has to be taken from
        // optopt.
        if (code == ':') {
            problem = long_name(LONG_OPTIONS, optopt) + " needs " + value_wanted(optopt);
            return parse_outcome::bad;
        }
        if (code == HELP_CODE)
            return parse_outcome::help;
        if (code == VERSION)
            return parse_outcome::version;
        // Only width and background are left at this point, and both have a value in optarg. A
        // repeated option overwrites the earlier one, but each value given must be good.
        const bool taken = code == WIDTH ? parse_number(optarg, 1, WIDEST, parsed.width)
                                         : parse_colour(optarg, parsed.background);
        if (!taken) {
            problem =
                long_name(LONG_OPTIONS, code) + " needs " + value_wanted(code) + ", not " + optarg;
            return parse_outcome::bad;
        }
    }
    // optind now stands at the first word that is not an option.
    const int words = argc - optind;
    if (words == 0) {
        problem = "no picture named";
        return parse_outcome::bad;
    }
    // Names the first word too many, the one after IN and OUT.
    if (words > 2) {
        problem = "unknown argument " + std::string(argv[optind + 2]);
        return parse_outcome::bad;
    }
    parsed.in = argv[optind];
    if (words == 2)
        parsed.out = argv[optind + 1];
    // An empty OUT must not get through: the caller reads an empty name as standard output, so a
    // script's unset variable in quotes would send the BMP there.
    if (parsed.in.empty() || (words == 2 && parsed.out.empty())) {
        problem = "an empty file name";
        return parse_outcome::bad;
    }
    return parse_outcome::run;
}

// fputs prints the text as it stands, so a percent sign in it would need no escaping.
void print_help(std::FILE* stream) {
    std::fputs(HELP, stream);
}

void print_usage_line(std::FILE* stream) {
    std::fputs(USAGE_LINE, stream);
}

} // namespace boardtools
