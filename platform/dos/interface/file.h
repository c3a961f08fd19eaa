// An input file opened read-only in binary mode: blocks read, the position
// set from the start, closed. A failed open gives the system's reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace boardtools {

struct input_file {
    std::uint16_t handle = 0;
};

// The system's text for why a file could not be opened.
using error_text = std::string_view;

bool open_input(const char* path, input_file& file, error_text& reason);

// Up to count bytes; fewer at the end of the file. A read error counts as the end.
std::size_t read_input(input_file& file, std::uint8_t* into, std::size_t count);

// Sets the position, counted from the start; false when the file cannot seek.
bool seek_input(input_file& file, std::uint32_t offset);

// The file's size in bytes; false when it is no regular file (a device).
bool input_size(input_file& file, std::uint32_t& size);

void close_input(input_file& file);

} // namespace boardtools
