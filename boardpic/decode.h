// Reading a picture of any common format through libvips, as the board will
// show it: turned upright by its orientation tag, converted to sRGB from the
// colour profile it carries, its transparency laid on a background, narrowed
// to fit the board, and made 8-bit red, green and blue.
#pragma once

#include "boardpic/picture.h"

#include <string>

namespace boardtools {

struct decode_request {
    int widest = 1024;  // narrowed to this width when wider
    int tallest = 4096; // and further, when still taller than this
    colour background{255, 255, 255};
};

// Starts the library; false with the reason set. Once, before any decode.
bool start_decoder(const char* program, std::string& reason);

// The picture in the file at path; false with the reason set ("not a picture
// boardpic reads", the decoder's own words for a damaged file, ...).
bool decode_picture(const char* path, const decode_request& request, rgb_picture& picture,
                    std::string& reason);

} // namespace boardtools
