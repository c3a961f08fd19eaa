// The simulated window file that boardsim serves and the PC programs reach
// in place of the board's memory: judged before it is used, made when the
// board side finds none. Beside it: the locks of its two sides
// (platform/window_lock.h), its doorbell (platform/doorbell.h) and the
// recovery from a file cut short while mapped (platform/window_loss.h).
#pragma once

#include "ground/result.h"
#include "platform/linux/window_lock.h"

#include <string>
#include <sys/stat.h>
#include <sys/types.h>

namespace boardtools {

// Whether a file that st describes may hold a window: refused when it is not
// a regular file of the user's own with one name, or is writable by group or
// others.
[[nodiscard]] result<void> judge_file(const struct stat& st);

// Opens the window file at path for side, and sets size to its length. It is
// refused unless it is a regular file of the user's own with one name, not a
// symlink, not writable by group or others, and at least WINDOW_SIZE bytes
// long; for the board side a missing one is made (mode 0600, zero filled,
// WINDOW_FILE_SIZE long, which gives it a doorbell). The result is the
// file's descriptor.
[[nodiscard]] result<int> open_window_file(const std::string& path, window_side side, off_t& size);

// Makes the window at path when it is missing, as the board side does, but
// neither maps it nor takes a side: for a PC side that must find a window
// before its board starts. Refused as open_window_file refuses.
[[nodiscard]] result<void> make_window_file(const std::string& path);

} // namespace boardtools
