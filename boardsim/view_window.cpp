#include "boardsim/view_window.h"

#include "boardsim/picture.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

namespace boardtools {

namespace {

using size = view_window::size;

constexpr int ASSUMED_REFRESH_HZ = 60; // when the display does not say
// The window's size while nothing was drawn yet.
constexpr int EMPTY_WIDTH = 320;
constexpr int EMPTY_HEIGHT = 200;
constexpr std::uint32_t PIXEL_FORMAT = SDL_PIXELFORMAT_RGB888; // 0x00RRGGBB
// A chosen scale leaves the picture at most 1/SCREEN_SHARE of the screen's
// width, room beside it for the terminal that runs the load.
constexpr int SCREEN_SHARE = 2;

// The whole scale for a frame this wide, unless one was given: the largest
// at which it takes at most half the screen's width and, were it square,
// would fit the screen's height; 1 for a frame wider than that.
int chosen_scale(int width, const SDL_Rect& screen) {
    return std::max(1, std::min(screen.w / SCREEN_SHARE, screen.h) / width);
}

// The window for the frame area at scale: as large as the area at that
// scale, kept to the screen.
size window_size(size area, int scale, const SDL_Rect& screen) {
    return {std::min(area.width * scale, screen.w), std::min(area.height * scale, screen.h)};
}

// Where the frame area is drawn in a window of the given size: centred, its
// proportions kept, at the largest whole scale that fits, or scaled down to
// fit when not even the area itself fits.
SDL_Rect fitted(size area, size window) {
    const int scale = std::min(window.width / area.width, window.height / area.height);
    size shown{area.width * scale, area.height * scale};
    if (scale < 1) {
        const double fit = std::min(static_cast<double>(window.width) / area.width,
                                    static_cast<double>(window.height) / area.height);
        shown = {std::max(1, static_cast<int>(area.width * fit)),
                 std::max(1, static_cast<int>(area.height * fit))};
    }
    return {(window.width - shown.width) / 2, (window.height - shown.height) / 2, shown.width,
            shown.height};
}

bool same_palette(const std::array<palette_entry, LUT_ENTRIES>& a,
                  const std::array<palette_entry, LUT_ENTRIES>& b) {
    return std::equal(a.begin(), a.end(), b.begin(),
                      [](const palette_entry& x, const palette_entry& y) {
                          return x.red == y.red && x.green == y.green && x.blue == y.blue;
                      });
}

std::uint32_t pixel_of(const palette_entry& entry) {
    const shown_colour colour = colour_of(entry);
    return static_cast<std::uint32_t>(colour.red) << 16 |
           static_cast<std::uint32_t>(colour.green) << 8 | colour.blue;
}

} // namespace

view_window::~view_window() {
    if (texture_ != nullptr)
        SDL_DestroyTexture(texture_);
    if (renderer_ != nullptr)
        SDL_DestroyRenderer(renderer_);
    if (window_ != nullptr)
        SDL_DestroyWindow(window_);
}

bool view_window::open() {
    asked_.push_back({EMPTY_WIDTH, EMPTY_HEIGHT});
    window_ = SDL_CreateWindow(title().c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                               EMPTY_WIDTH, EMPTY_HEIGHT, SDL_WINDOW_RESIZABLE);
    if (window_ == nullptr)
        return false;
    renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (renderer_ == nullptr)
        return false;
    present();
    return true;
}

std::chrono::nanoseconds view_window::frame_interval() const {
    SDL_DisplayMode mode{};
    const int display = SDL_GetWindowDisplayIndex(window_);
    const int hz = SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0
                       ? mode.refresh_rate
                       : ASSUMED_REFRESH_HZ;
    return std::chrono::nanoseconds(std::chrono::seconds(1)) / hz;
}

void view_window::take(const frame_copy& copy) {
    const frame_state& state = copy.state;
    const bool recoloured = !same_palette(state.palette, palette_);
    const bool all = state.width != area_.width || recoloured;
    if (recoloured) {
        palette_ = state.palette;
        for (int i = 0; i < LUT_ENTRIES; ++i)
            colours_[i] = pixel_of(palette_[i]);
    }
    if (state.width != area_.width || state.height != area_.height) {
        if (state.width != area_.width)
            widened_ = true;
        area_ = {state.width, state.height};
        pixels_.resize(static_cast<std::size_t>(area_.width) * area_.height);
        resized_ = true;
    }
    const int low = all ? 0 : copy.changed_low;
    const int high = all ? area_.height : copy.changed_high;
    for (int y = low; y < high; ++y) {
        const std::uint8_t* in = copy.rows[y].data();
        std::uint32_t* out = pixels_.data() + static_cast<std::size_t>(y) * area_.width;
        for (int x = 0; x < area_.width; ++x)
            out[x] = colours_[in[x]];
    }
    if (low < high) {
        changed_low_ = std::min(changed_low_, low);
        changed_high_ = std::max(changed_high_, high);
    }
    display_on_ = state.display_on;
    mode_ = state.mode;
    rows_received_ = state.rows_received;
}

bool view_window::update() {
    SDL_SetWindowTitle(window_, title().c_str());
    if (resized_ && !resize())
        return false;
    if (texture_ != nullptr && changed_low_ < changed_high_) {
        const SDL_Rect rows{0, changed_low_, area_.width, changed_high_ - changed_low_};
        const auto* first = pixels_.data() + static_cast<std::size_t>(changed_low_) * area_.width;
        if (SDL_UpdateTexture(texture_, &rows, first, area_.width * 4) != 0)
            return false;
    }
    changed_low_ = area_.height;
    changed_high_ = 0;
    present();
    return true;
}

void view_window::present() {
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, SDL_ALPHA_OPAQUE);
    SDL_RenderClear(renderer_);
    size output{0, 0};
    SDL_GetRendererOutputSize(renderer_, &output.width, &output.height);
    if (texture_ != nullptr) {
        const SDL_Rect frame = fitted(area_, output);
        SDL_RenderCopyEx(renderer_, texture_, nullptr, &frame, 0, nullptr, SDL_FLIP_VERTICAL);
    }
    SDL_RenderPresent(renderer_);
}

void view_window::size_changed(size now) {
    if (!full_screen() && std::find(asked_.begin(), asked_.end(), now) == asked_.end())
        user_sized_ = true;
    present();
}

void view_window::toggle_full_screen() {
    const bool leaving = full_screen();
    SDL_SetWindowFullscreen(window_, leaving ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    // Rows that came meanwhile may want the window larger than it was.
    if (leaving)
        fit_window();
}

bool view_window::full_screen() const {
    return (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
}

bool view_window::resize() {
    resized_ = false;
    if (!fit_window())
        return false;
    if (texture_ != nullptr)
        SDL_DestroyTexture(texture_);
    texture_ = SDL_CreateTexture(renderer_, PIXEL_FORMAT, SDL_TEXTUREACCESS_STATIC, area_.width,
                                 area_.height);
    if (texture_ == nullptr)
        return false;
    changed_low_ = 0;
    changed_high_ = area_.height;
    return true;
}

// Sizes the window for the area, unless its size is the user's or the
// full screen's; false when SDL failed.
bool view_window::fit_window() {
    if (area_.width == 0 || user_sized_ || full_screen())
        return true;
    SDL_Rect screen{};
    const int display = SDL_GetWindowDisplayIndex(window_);
    if (SDL_GetDisplayUsableBounds(display, &screen) != 0 &&
        SDL_GetDisplayBounds(display, &screen) != 0)
        return false;
    if (widened_ || scale_ == 0)
        scale_ = fixed_scale_ != 0 ? fixed_scale_ : chosen_scale(area_.width, screen);
    widened_ = false;
    const size wanted = window_size(area_, scale_, screen);
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(window_, &width, &height);
    if (wanted == size{width, height})
        return true;
    asked_.push_back(wanted);
    SDL_SetWindowSize(window_, wanted.width, wanted.height);
    // Grown past the screen's edge: moved back onto it, as whole as it fits.
    int x = 0;
    int y = 0;
    SDL_GetWindowPosition(window_, &x, &y);
    SDL_SetWindowPosition(window_,
                          std::max(screen.x, std::min(x, screen.x + screen.w - wanted.width)),
                          std::max(screen.y, std::min(y, screen.y + screen.h - wanted.height)));
    return true;
}

std::string view_window::title() const {
    char text[128];
    std::snprintf(text, sizeof text, "boardsim: display %s, %s mode, %" PRIu64 " rows received",
                  display_on_ ? "on" : "off", mode_ == board_mode::text ? "text" : "binary",
                  rows_received_);
    return window_file_.empty() ? text : text + (", window " + window_file_);
}

} // namespace boardtools
