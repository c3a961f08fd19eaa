#include "boardpic/decode.h"

#include "boardpic/library_modules.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vips/vips.h>

namespace boardtools {

namespace {

constexpr int CHANNELS = 3;
// Pictures with more pixels than this are refused before they are decoded:
// a small file can claim a size that would take minutes and gigabytes.
constexpr double MOST_PIXELS = 1 << 28;
// A JPEG is decoded at a half, a quarter or an eighth of its size where the
// picture is that much larger than it is to be: most of the decoding work
// is then never done. The rest of the narrowing is the resampling filter's.
constexpr const char* JPEG_LOADER = "VipsForeignLoadJpegFile";
constexpr int MOST_JPEG_SHRINK = 8;
// Orientation tags 5 to 8 turn the picture a quarter turn.
constexpr int FIRST_QUARTER_TURN = 5;

// What the library said while it read the pixels: it warns, and goes on,
// where a file is damaged or cut short. Its warnings never reach the error
// stream: the program tells failures in its own one line.
bool pixels_failed = false;

void on_library_warning(const gchar*, GLogLevelFlags, const gchar* message, gpointer) {
    if (std::string_view(message).starts_with("error in tile"))
        pixels_failed = true;
}

constexpr const char* DAMAGED = "damaged or cut short";

// An image reference that is let go of at the end of its scope.
class image_ref {
  public:
    image_ref() = default;
    image_ref(const image_ref&) = delete;
    image_ref& operator=(const image_ref&) = delete;
    ~image_ref() {
        if (image_ != nullptr)
            g_object_unref(image_);
    }
    VipsImage** out() { return &image_; }
    VipsImage* get() const { return image_; }
    // Replaces the image by what step(image, &made) makes of it, a call of
    // the library's; false when that failed.
    template <class Step> bool apply(const Step& step) {
        VipsImage* made = nullptr;
        if (step(image_, &made) != 0)
            return false;
        g_object_unref(image_);
        image_ = made;
        return true;
    }

  private:
    VipsImage* image_ = nullptr;
};

// The first line of what the library said went wrong, and nothing of it left.
std::string library_reason() {
    std::string said = vips_error_buffer();
    vips_error_clear();
    const std::size_t end = said.find('\n');
    if (end != std::string::npos)
        said.resize(end);
    return said.empty() ? "the decoder failed" : said;
}

// What the system says of the file before the library reads it: a missing,
// unreadable or not regular file is told in the system's own words.
bool check_file(const char* path, std::string& reason) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        reason = std::strerror(errno);
        return false;
    }
    struct stat found {};
    const bool looked = fstat(fd, &found) == 0;
    const int looked_errno = errno;
    close(fd);
    if (!looked)
        reason = std::strerror(looked_errno);
    else if (S_ISDIR(found.st_mode))
        reason = std::strerror(EISDIR);
    else if (!S_ISREG(found.st_mode))
        reason = "not a regular file";
    return reason.empty();
}

// The header, and the picture refused when it says it is too large.
bool check_size(const char* path, image_ref& header, std::string& reason) {
    *header.out() = vips_image_new_from_file(path, "access", VIPS_ACCESS_SEQUENTIAL, nullptr);
    if (header.get() == nullptr) {
        reason = std::string(DAMAGED) + " (" + library_reason() + ")";
        return false;
    }
    const int width = vips_image_get_width(header.get());
    const int height = vips_image_get_height(header.get());
    if (static_cast<double>(width) * height > MOST_PIXELS) {
        reason = "too large: " + std::to_string(width) + " x " + std::to_string(height) +
                 " pixels (at most " + std::to_string(static_cast<long>(MOST_PIXELS)) + ")";
        return false;
    }
    return true;
}

// How many times smaller a JPEG can be decoded, its size still no smaller
// than the request wants: 1, 2, 4 or 8.
int jpeg_shrink(const image_ref& header, const decode_request& request) {
    int width = vips_image_get_width(header.get());
    int height = vips_image_get_height(header.get());
    int orientation = 1;
    if (vips_image_get_typeof(header.get(), VIPS_META_ORIENTATION) != 0 &&
        vips_image_get_int(header.get(), VIPS_META_ORIENTATION, &orientation) == 0 &&
        orientation >= FIRST_QUARTER_TURN)
        std::swap(width, height);
    const double larger = std::max(static_cast<double>(width) / request.widest,
                                   static_cast<double>(height) / request.tallest);
    int shrink = 1;
    while (shrink < MOST_JPEG_SHRINK && 2 * shrink <= larger)
        shrink *= 2;
    return shrink;
}

// The picture upright, in sRGB where it carries a profile, and narrowed as
// the request wants; a JPEG decoded smaller to begin with.
bool load_narrowed(const char* path, const char* loader, const image_ref& header,
                   const decode_request& request, image_ref& image) {
    if (std::string_view(loader) != JPEG_LOADER)
        return vips_thumbnail(path, image.out(), request.widest, "height", request.tallest, "size",
                              VIPS_SIZE_DOWN, "fail_on", VIPS_FAIL_ON_TRUNCATED, nullptr) == 0;
    *image.out() = vips_image_new_from_file(path, "shrink", jpeg_shrink(header, request), "access",
                                            VIPS_ACCESS_SEQUENTIAL, "fail_on",
                                            VIPS_FAIL_ON_TRUNCATED, nullptr);
    return image.get() != nullptr && image.apply([&](VipsImage* in, VipsImage** out) {
        return vips_thumbnail_image(in, out, request.widest, "height", request.tallest, "size",
                                    VIPS_SIZE_DOWN, nullptr);
    });
}

// sRGB from whatever the picture holds: its own profile where it carries one,
// else the library's conversion for its colour space (grey, 16 bits, CMYK).
bool to_srgb(image_ref& image) {
    if (vips_image_get_typeof(image.get(), VIPS_META_ICC_NAME) != 0 &&
        !image.apply([](VipsImage* in, VipsImage** out) {
            return vips_icc_transform(in, out, "srgb", "embedded", TRUE, nullptr);
        }))
        return false;
    return vips_image_guess_interpretation(image.get()) == VIPS_INTERPRETATION_sRGB ||
           image.apply([](VipsImage* in, VipsImage** out) {
               return vips_colourspace(in, out, VIPS_INTERPRETATION_sRGB, nullptr);
           });
}

bool flatten(image_ref& image, const colour& background) {
    if (!vips_image_hasalpha(image.get()))
        return true;
    VipsArrayDouble* under = vips_array_double_newv(CHANNELS, static_cast<double>(background.red),
                                                    static_cast<double>(background.green),
                                                    static_cast<double>(background.blue));
    const bool laid = image.apply([&](VipsImage* in, VipsImage** out) {
        return vips_flatten(in, out, "background", under, nullptr);
    });
    vips_area_unref(VIPS_AREA(under));
    return laid;
}

bool to_rgb_bytes(image_ref& image, rgb_picture& picture) {
    if (vips_image_get_format(image.get()) != VIPS_FORMAT_UCHAR &&
        !image.apply(
            [](VipsImage* in, VipsImage** out) { return vips_cast_uchar(in, out, nullptr); }))
        return false;
    if (vips_image_get_bands(image.get()) > CHANNELS &&
        !image.apply([](VipsImage* in, VipsImage** out) {
            return vips_extract_band(in, out, 0, "n", CHANNELS, nullptr);
        }))
        return false;
    std::size_t size = 0;
    void* bytes = vips_image_write_to_memory(image.get(), &size);
    if (bytes == nullptr)
        return false;
    picture.width = vips_image_get_width(image.get());
    picture.height = vips_image_get_height(image.get());
    const auto* begin = static_cast<const std::uint8_t*>(bytes);
    picture.rgb.assign(begin, begin + size);
    g_free(bytes);
    return vips_image_get_bands(image.get()) == CHANNELS;
}

} // namespace

bool start_decoder(const char* program, std::string& reason) {
    g_log_set_handler("VIPS",
                      static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE),
                      on_library_warning, nullptr);
    if (start_library_without_modules(program) == 0)
        return true;
    reason = library_reason();
    return false;
}

bool decode_picture(const char* path, const decode_request& request, rgb_picture& picture,
                    std::string& reason) {
    if (!check_file(path, reason))
        return false;
    // The built-in loaders first; the modules only when none of them knows
    // the file.
    const char* loader = vips_foreign_find_load(path);
    if (loader == nullptr) {
        vips_error_clear();
        if (load_modules())
            loader = vips_foreign_find_load(path);
    }
    if (loader == nullptr) {
        vips_error_clear();
        reason = "not a picture boardpic reads";
        return false;
    }
    image_ref header;
    if (!check_size(path, header, reason))
        return false;
    image_ref image;
    if (!load_narrowed(path, loader, header, request, image) || !to_srgb(image) ||
        !flatten(image, request.background) || !to_rgb_bytes(image, picture)) {
        reason = std::string(DAMAGED) + " (" + library_reason() + ")";
        return false;
    }
    if (pixels_failed) {
        vips_error_clear();
        reason = std::string(DAMAGED) + " (not all of its pixels could be read)";
        return false;
    }
    return true;
}

} // namespace boardtools
