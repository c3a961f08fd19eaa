#include "boardsim/sticky_folder.h"

#include <climits>
#include <deque>
#include <filesystem>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <system_error>
#include <unistd.h>

namespace boardtools {

namespace {

// The system's own limit of links followed in one path.
constexpr int MOST_LINKS = 40;

bool sticky_and_open_to_all(const struct stat& folder) {
    constexpr mode_t BOTH = S_ISVTX | S_IWOTH;
    return (folder.st_mode & BOTH) == BOTH;
}

// The names of path between its slashes, "." and empty ones left out.
void put_names_first(const std::string& path, std::deque<std::string>& names) {
    std::deque<std::string> found;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        const std::string name = path.substr(start, end - start);
        if (!name.empty() && name != ".")
            found.push_back(name);
        start = end + 1;
    }
    names.insert(names.begin(), found.begin(), found.end());
}

std::string in_folder(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

std::string parent_of(const std::string& folder) {
    const std::size_t slash = folder.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : folder.substr(0, slash);
}

bool read_link(const std::string& link, std::string& target) {
    char text[PATH_MAX];
    const ssize_t length = readlink(link.c_str(), text, sizeof text);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof text)
        return false;
    target.assign(text, static_cast<std::size_t>(length));
    return true;
}

// The right to act on a file as its owner would (CAP_FOWNER), as root has it.
bool acts_as_any_owner() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    constexpr unsigned BITS = 32;
    return syscall(SYS_capget, &header, data) == 0 &&
           (data[CAP_FOWNER / BITS].effective & (1U << (CAP_FOWNER % BITS))) != 0;
}

} // namespace

// Walks path name by name as the system does, each link met replaced by
// what it holds; folder is always free of links, so ".." is its parent.
std::string planted_link(const std::string& path) {
    std::error_code failed;
    std::string folder =
        path.starts_with('/') ? "/" : std::filesystem::current_path(failed).string();
    if (failed)
        return "";
    std::deque<std::string> names;
    put_names_first(path, names);
    for (int links = 0; !names.empty();) {
        const std::string name = names.front();
        names.pop_front();
        if (name == "..") {
            folder = parent_of(folder);
            continue;
        }
        const std::string at = in_folder(folder, name);
        struct stat found {};
        if (lstat(at.c_str(), &found) != 0)
            return "";
        if (!S_ISLNK(found.st_mode)) {
            folder = at;
            continue;
        }
        struct stat holder {};
        if (stat(folder.c_str(), &holder) != 0)
            return "";
        if (sticky_and_open_to_all(holder) && found.st_uid != geteuid() &&
            found.st_uid != holder.st_uid)
            return at;
        std::string target;
        if (++links > MOST_LINKS || !read_link(at, target))
            return "";
        if (target.starts_with('/'))
            folder = "/";
        put_names_first(target, names);
    }
    return "";
}

bool may_replace(const struct stat& folder, const struct stat& file) {
    const uid_t self = geteuid();
    return (folder.st_mode & S_ISVTX) == 0 || file.st_uid == self || folder.st_uid == self ||
           acts_as_any_owner();
}

} // namespace boardtools
