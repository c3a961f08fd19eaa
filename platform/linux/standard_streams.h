// The three standard descriptors, made sure of before a program opens
// anything: a file opened later never becomes its standard input, output or
// error stream, whatever the caller left closed.
#pragma once

#include "ground/result.h"

namespace boardtools {

// Opens /dev/null on each of descriptors 0 to 2 that is closed. Called first
// thing in main; when even that fails, the program ends with status 1, with
// nowhere sure to tell of it.
[[nodiscard]] result<void> open_standard_streams();

} // namespace boardtools
