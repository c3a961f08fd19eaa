// Files read from start to end: the picture that bmpload loads.
#pragma once

#include "ground/result.h"

#include <cstddef>
#include <cstdint>

namespace boardtools {

// An open file; handle is the platform's.
struct input_file {
    int handle = -1;
};

// Opens path for reading. A folder is refused too, and a refused file is
// left closed.
[[nodiscard]] result<input_file> open_input(const char* path);

// Reads until count bytes arrived or the file ended, and returns how many
// arrived; a read error counts as the end.
[[nodiscard]] std::size_t read_input(input_file& file, std::uint8_t* into, std::size_t count);

// As read_input, and takes up to ahead bytes more where the platform reads
// ahead. DOS does, for each of its reads costs as much as the bytes of a few
// rows; Linux reads count bytes only, so that a file cut short during a load
// ends it at the row that it cuts.
[[nodiscard]] std::size_t read_input_ahead(input_file& file, std::uint8_t* into, std::size_t count,
                                           std::size_t ahead);

// Sets the position, counted from the start; false when the file cannot seek (a pipe).
[[nodiscard]] bool seek_input(input_file& file, std::uint32_t offset);

// The size of a regular file; false for anything else, which has none to judge.
[[nodiscard]] bool input_size(input_file& file, std::uint64_t& size);

void close_input(input_file& file);

} // namespace boardtools
