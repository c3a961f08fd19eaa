/*
 * Words an option, or the refusal of one, by scanning the option table for its code or for the
 * names that a typed word begins. Entries with a null name are passed over, so the table's closing
 * entry may be in the span.
 */
#include "option_words.h"

namespace boardtools {

namespace {

// The long options that name, as typed after "--", abbreviates.
std::string abbreviated(std::span<const option> options, std::string_view name) {
    // For "p" against "port" and "path" this gives "--port, --path". A comma thus means at least
    // two matches, which is how unknown_option tells an ambiguous word.
    std::string matches;
    for (const option& o : options)
        if (o.name != nullptr && std::string_view(o.name).starts_with(name))
            matches += (matches.empty() ? "--" : ", --") + std::string(o.name);
    return matches;
}

} // namespace

std::string long_name(std::span<const option> options, int code) {
    for (const option& o : options)
        if (o.name != nullptr && o.val == code)
            return std::string("--") + o.name;
    return std::string{'-', static_cast<char>(code)};
}

std::string unknown_option(std::span<const option> options, int code, std::string_view word) {
    const bool long_form = word.starts_with("--");
    if (long_form && code != 0)
        return long_name(options, code) + " takes no value";
    if (code != 0)
        return "unrecognised option -" + std::string(1, static_cast<char>(code));
    // In "--size=4" the '=' is at 6, so 4 characters are taken: "size". Without '=' the length is
    // huge and substr stops at the word's end.
    const std::string_view name = word.substr(2, word.find('=') - 2);
    if (long_form && !name.empty()) {
        const std::string matches = abbreviated(options, name);
        if (matches.find(',') != std::string::npos)
            return "ambiguous option --" + std::string(name) + ": " + matches;
    }
    return "unrecognised option " + std::string(word);
}

} // namespace boardtools
