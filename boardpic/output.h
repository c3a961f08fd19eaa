// Where the BMP goes: a file, whole or not at all, or standard output.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace boardtools {

// Writes bytes to path whole or not at all: into a new file in the same
// folder, which then takes path's name, so that nothing half-written is ever
// left under it, nor anything beside it. A path that is there and is not a
// regular file (a device, a pipe) is written as it stands. False with the
// reason set.
bool write_whole(const std::string& path, const std::vector<std::uint8_t>& bytes,
                 std::string& reason);

// Writes bytes to standard output; false with the reason set.
bool write_standard_output(const std::vector<std::uint8_t>& bytes, std::string& reason);

// Whether standard output is a terminal, which a picture must not be poured on.
bool standard_output_is_terminal();

} // namespace boardtools
