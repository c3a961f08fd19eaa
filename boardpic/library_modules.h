// libvips's loadable modules (the loaders that need a large library of their
// own: ImageMagick's for BMP and others, HEIF, PDF, JPEG XL, slides). Each
// costs milliseconds to load, with its libraries, so libvips starts without
// them and they are loaded only for a file that no built-in loader reads.
#pragma once

namespace boardtools {

// VIPS_INIT without the modules; they stay unloaded until load_modules().
// Where VIPSHOME is set, its owner chose where libvips finds its files, and
// libvips starts as it always does, the modules with it.
int start_library_without_modules(const char* program);

// Loads every module once; false when there were none to load (already
// loaded, or none installed), so that a second look would find nothing new.
bool load_modules();

} // namespace boardtools
