// The three standard descriptors, made sure of before a program opens
// anything: a file opened later never becomes its standard input, output or
// error stream, whatever the caller left closed.
#pragma once

namespace boardtools {

// Opens /dev/null on each of descriptors 0 to 2 that is closed. Called first
// thing in main; false when even that fails, and the program then ends with
// status 1, with nowhere sure to tell of it.
[[nodiscard]] bool open_standard_streams();

} // namespace boardtools
