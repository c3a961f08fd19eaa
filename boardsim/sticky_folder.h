// The rules of a sticky folder that all may write to (/tmp, most often), as
// boardsim's output files meet them. The system can refuse to follow
// another user's symbolic link there (fs.protected_symlinks), but a machine
// may have that protection off: boardsim applies it to its outputs itself,
// so that a link planted in /tmp never leads a picture or a record onto a
// file of the planter's choosing.
#pragma once

#include <string>
#include <sys/stat.h>

namespace boardtools {

// The first symbolic link that opening path would follow and that the
// protection refuses: one in a sticky folder writable by all, owned by
// neither this user nor the folder's owner. Every link on the way counts,
// as for the system. Empty when there is none, or when path cannot be
// walked (the open then tells why).
std::string planted_link(const std::string& path);

// Whether this process may put another file in the place of file, found
// in folder: a sticky folder lets only the file's owner, the folder's
// owner or a process with the right to act as any owner do that.
bool may_replace(const struct stat& folder, const struct stat& file);

} // namespace boardtools
