// The words of a program's refusals of its command line, from its
// getopt_long table: the Linux programs that take long options (boardsim,
// boardpic) name an option and tell an unknown one the same way.
#pragma once

#include <getopt.h>

#include <span>
#include <string>
#include <string_view>

namespace boardtools {

// The option of code as its users write it: "--name", or "-c" for one that
// has only a short form.
[[nodiscard]] std::string long_name(std::span<const option> options, int code);

// What getopt_long's '?' was about, for the word that it stopped at: an
// option given a value that takes none (code), an unknown short option
// (code), an abbreviation of several long options (which it names), or an
// unknown word.
[[nodiscard]] std::string unknown_option(std::span<const option> options, int code,
                                         std::string_view word);

} // namespace boardtools
