#include "boardpic/library_modules.h"

#include <gmodule.h>
#include <string>
#include <vips/vips.h>

namespace boardtools {

namespace {

// libvips looks for its modules in PREFIX/LIBDIR/vips-modules-MAJOR.MINOR,
// the prefix taken from VIPSHOME when that is set. Nothing can lie under
// /dev/null, so with this prefix it finds none.
constexpr const char* PREFIX_WITHOUT_MODULES = "/dev/null";
constexpr const char* PREFIX_VARIABLE = "VIPSHOME";

bool modules_held_back = false;

// Where this libvips keeps its modules: the library folder it was built
// for (pkg-config's libdir), and its version as it runs.
std::string modules_folder() {
    return std::string(VIPS_LIBRARY_FOLDER) + "/vips-modules-" + std::to_string(vips_version(0)) +
           "." + std::to_string(vips_version(1));
}

bool is_module(const char* name) {
    return g_str_has_suffix(name, "." G_MODULE_SUFFIX);
}

} // namespace

int start_library_without_modules(const char* program) {
    if (g_getenv(PREFIX_VARIABLE) != nullptr)
        return VIPS_INIT(program);
    g_setenv(PREFIX_VARIABLE, PREFIX_WITHOUT_MODULES, TRUE);
    const int started = VIPS_INIT(program);
    g_unsetenv(PREFIX_VARIABLE);
    modules_held_back = started == 0;
    return started;
}

// As libvips loads them itself: each module registers its loaders when it
// is opened, and stays, since the types it registered cannot go.
bool load_modules() {
    if (!modules_held_back)
        return false;
    modules_held_back = false;
    const std::string folder = modules_folder();
    GDir* dir = g_dir_open(folder.c_str(), 0, nullptr);
    if (dir == nullptr)
        return false;
    bool loaded = false;
    while (const char* name = g_dir_read_name(dir)) {
        if (!is_module(name))
            continue;
        gchar* path = g_build_filename(folder.c_str(), name, nullptr);
        if (GModule* module = g_module_open(path, G_MODULE_BIND_LAZY)) {
            g_module_make_resident(module);
            loaded = true;
        }
        g_free(path);
    }
    g_dir_close(dir);
    return loaded;
}

} // namespace boardtools
