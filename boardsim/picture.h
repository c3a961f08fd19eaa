// The picture the board shows: the frame store through the palette.
#pragma once

#include "boardsim/board.h"

#include <string>

namespace boardtools {

// Writes the picture of model to path as an RGB PNG as wide and as tall as the
// frame written so far, row 0 at the bottom as the picture files store it.
// On failure returns false and sets reason.
bool write_picture(const std::string& path, const board& model, std::string& reason);

} // namespace boardtools
