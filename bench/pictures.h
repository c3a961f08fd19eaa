// The generated 8-bit pictures that the benchmarks load and encode, each made
// the same way every run from a fixed seed, so runs compare.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace boardtools {

enum class picture_pattern {
    noise,    // every pixel drawn at random: almost no three equal neighbours, the encoder's worst
              // case
    flat,     // one value everywhere: every row a handful of full repeat runs
    gradient, // a smooth diagonal ramp: short repeat runs of a few pixels
};

struct picture_kind {
    std::string name;
    picture_pattern pattern;
    int width;
    int height;
};

// The stored rows of a picture, row_size(width) bytes each, fill bytes zero.
std::vector<std::uint8_t> picture_rows(const picture_kind& kind);

// Writes the picture as an uncompressed 8-bit BMP with a grey palette; false
// when the file could not be written.
bool write_picture_file(const picture_kind& kind, const std::string& path);

std::size_t stored_row_size(int width);

} // namespace boardtools
