#include "boardsim/view.h"

#include "boardsim/picture.h"

#include <SDL.h>
#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <unistd.h>

namespace boardtools {

namespace {

using clock_type = std::chrono::steady_clock;

constexpr int ASSUMED_REFRESH_HZ = 60; // when the display does not say
// The window's size while nothing was drawn yet.
constexpr int EMPTY_WIDTH = 320;
constexpr int EMPTY_HEIGHT = 200;
// How often a wait for the window to close looks at the stop flag.
constexpr auto STOP_CHECK = std::chrono::milliseconds(50);
// What SDL falls back to when it finds no display: these draw nowhere.
constexpr const char* HEADLESS_DRIVERS[] = {"offscreen", "dummy"};
constexpr std::uint32_t PIXEL_FORMAT = SDL_PIXELFORMAT_RGB888; // 0x00RRGGBB

struct size {
    int width;
    int height;
    bool operator==(const size&) const = default;
};

// The frame area at the largest whole scale that fits the screen, or scaled
// down to fit when the area is larger than the screen.
size window_size(size area, const SDL_Rect& screen) {
    if (area.width == 0 || area.height == 0)
        return {EMPTY_WIDTH, EMPTY_HEIGHT};
    const int scale = std::min(screen.w / area.width, screen.h / area.height);
    if (scale >= 1)
        return {area.width * scale, area.height * scale};
    const double fit = std::min(static_cast<double>(screen.w) / area.width,
                                static_cast<double>(screen.h) / area.height);
    return {std::max(1, static_cast<int>(area.width * fit)),
            std::max(1, static_cast<int>(area.height * fit))};
}

bool set(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// Without one SDL would try its other ways to a screen, each complaining.
bool has_display() {
    return set("DISPLAY") || set("WAYLAND_DISPLAY");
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

// The drawing thread's side: the window, its texture and the pixels behind
// it, row 0 first (drawn flipped, so that it lands at the bottom).
class view_drawing {
  public:
    explicit view_drawing(std::string window_file) : window_file_(std::move(window_file)) {}
    ~view_drawing() {
        if (texture_ != nullptr)
            SDL_DestroyTexture(texture_);
        if (renderer_ != nullptr)
            SDL_DestroyRenderer(renderer_);
        if (window_ != nullptr)
            SDL_DestroyWindow(window_);
    }
    view_drawing(const view_drawing&) = delete;
    view_drawing& operator=(const view_drawing&) = delete;

    bool open() {
        window_ = SDL_CreateWindow(title().c_str(), SDL_WINDOWPOS_UNDEFINED,
                                   SDL_WINDOWPOS_UNDEFINED, EMPTY_WIDTH, EMPTY_HEIGHT, 0);
        if (window_ == nullptr)
            return false;
        renderer_ = SDL_CreateRenderer(window_, -1, 0);
        if (renderer_ == nullptr)
            return false;
        present();
        return true;
    }

    // The display's frame time: hand-overs come at most this often.
    clock_type::duration frame_interval() const {
        SDL_DisplayMode mode{};
        const int display = SDL_GetWindowDisplayIndex(window_);
        const int hz = SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0
                           ? mode.refresh_rate
                           : ASSUMED_REFRESH_HZ;
        return std::chrono::duration_cast<clock_type::duration>(std::chrono::seconds(1)) / hz;
    }

    // Converts what changed in the shared copy; the caller holds its lock.
    void take(board_view::frame_copy& shared) {
        const bool recoloured = !same_palette(shared.palette, palette_);
        const bool all = shared.width != area_.width || recoloured;
        if (recoloured) {
            palette_ = shared.palette;
            for (int i = 0; i < LUT_ENTRIES; ++i)
                colours_[i] = pixel_of(palette_[i]);
        }
        if (shared.width != area_.width || shared.height != area_.height) {
            area_ = {shared.width, shared.height};
            pixels_.resize(static_cast<std::size_t>(area_.width) * area_.height);
            resized_ = true;
        }
        const int low = all ? 0 : shared.changed_low;
        const int high = all ? area_.height : shared.changed_high;
        for (int y = low; y < high; ++y) {
            const std::uint8_t* in = shared.rows[y].data();
            std::uint32_t* out = pixels_.data() + static_cast<std::size_t>(y) * area_.width;
            for (int x = 0; x < area_.width; ++x)
                out[x] = colours_[in[x]];
        }
        if (low < high) {
            changed_low_ = std::min(changed_low_, low);
            changed_high_ = std::max(changed_high_, high);
        }
        shared.changed_low = shared.changed_high = 0;
        shared.handed = false;
        display_on_ = shared.display_on;
        mode_ = shared.mode;
        rows_received_ = shared.rows_received;
    }

    // Brings the window up to what take converted; false when SDL failed.
    bool update() {
        SDL_SetWindowTitle(window_, title().c_str());
        if (resized_ && !resize())
            return false;
        if (texture_ != nullptr && changed_low_ < changed_high_) {
            const SDL_Rect rows{0, changed_low_, area_.width, changed_high_ - changed_low_};
            const auto* first =
                pixels_.data() + static_cast<std::size_t>(changed_low_) * area_.width;
            if (SDL_UpdateTexture(texture_, &rows, first, area_.width * 4) != 0)
                return false;
        }
        changed_low_ = area_.height;
        changed_high_ = 0;
        present();
        return true;
    }

    void present() {
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, SDL_ALPHA_OPAQUE);
        SDL_RenderClear(renderer_);
        if (texture_ != nullptr)
            SDL_RenderCopyEx(renderer_, texture_, nullptr, nullptr, 0, nullptr, SDL_FLIP_VERTICAL);
        SDL_RenderPresent(renderer_);
    }

  private:
    bool resize() {
        resized_ = false;
        SDL_Rect screen{};
        const int display = SDL_GetWindowDisplayIndex(window_);
        if (SDL_GetDisplayUsableBounds(display, &screen) != 0 &&
            SDL_GetDisplayBounds(display, &screen) != 0)
            return false;
        const size wanted = window_size(area_, screen);
        int width = 0;
        int height = 0;
        SDL_GetWindowSize(window_, &width, &height);
        if (wanted != size{width, height}) {
            SDL_SetWindowSize(window_, wanted.width, wanted.height);
            // Grown past the screen's edge: moved back onto it, as whole as it fits.
            int x = 0;
            int y = 0;
            SDL_GetWindowPosition(window_, &x, &y);
            SDL_SetWindowPosition(
                window_, std::max(screen.x, std::min(x, screen.x + screen.w - wanted.width)),
                std::max(screen.y, std::min(y, screen.y + screen.h - wanted.height)));
        }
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

    std::string title() const {
        char text[128];
        std::snprintf(text, sizeof text,
                      "boardsim: display %s, %s mode, %" PRIu64 " rows received, window ",
                      display_on_ ? "on" : "off", mode_ == board_mode::text ? "text" : "binary",
                      rows_received_);
        return text + window_file_;
    }

    std::string window_file_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr; // area_ large; none while the area is empty

    std::array<palette_entry, LUT_ENTRIES> palette_{};
    std::array<std::uint32_t, LUT_ENTRIES> colours_{};
    size area_{0, 0};
    std::vector<std::uint32_t> pixels_;
    bool resized_ = false;
    int changed_low_ = 0; // rows converted but not yet in the texture
    int changed_high_ = 0;

    bool display_on_ = true;
    board_mode mode_ = board_mode::text;
    std::uint64_t rows_received_ = 0;
};

const bool VIEW_BUILT = true;

board_view::~board_view() {
    if (!drawer_.joinable())
        return;
    {
        const std::lock_guard held(lock_);
        if (!closed_) {
            SDL_Event end{};
            end.type = end_event_;
            SDL_PushEvent(&end);
        }
    }
    drawer_.join();
}

bool board_view::open(const std::string& window_file) {
    window_file_ = window_file;
    // Signals are for the server's thread: the drawing thread takes none.
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    if (const int failed = pthread_sigmask(SIG_BLOCK, &all, &before); failed != 0) {
        std::fprintf(stderr, "boardsim: --view: cannot block signals: %s\n", std::strerror(failed));
        return false;
    }
    drawer_ = std::thread(&board_view::draw_loop, this);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    std::unique_lock held(lock_);
    opened_or_closed_.wait(held, [&] { return started_ || closed_; });
    if (!closed_)
        return true;
    held.unlock();
    drawer_.join();
    std::fprintf(stderr, "boardsim: --view: no window on the display: %s\n", failure_.c_str());
    return false;
}

void board_view::wait_closed(const board& model, const volatile std::sig_atomic_t& stop) {
    hand_over(model, /*now_or_never=*/true);
    std::unique_lock held(lock_);
    while (!closed_ && stop == 0)
        opened_or_closed_.wait_for(held, STOP_CHECK);
}

// Hands over what changed, unless the last hand-over is less than a frame
// ago or the drawing thread holds the copy right now: then the next call
// does it. now_or_never waits for the lock and ignores the frame time.
void board_view::hand_over(const board& model, bool now_or_never) {
    const auto now = clock_type::now();
    if (!now_or_never && now < next_hand_over_)
        return;
    std::unique_lock held(lock_, std::defer_lock);
    if (now_or_never)
        held.lock();
    else if (!held.try_lock())
        return;
    if (!closed_) {
        copy_changes(model);
        if (!shared_.handed) {
            shared_.handed = true;
            // Pushed under the lock, so that the drawing thread cannot end in between.
            SDL_Event frame{};
            frame.type = frame_event_;
            SDL_PushEvent(&frame);
        }
    }
    handed_bytes_ = model.bytes();
    handed_changes_ = model.frame().changes();
    next_hand_over_ = now + frame_interval_;
}

void board_view::copy_changes(const board& model) {
    const frame_store& frame = model.frame();
    // A wider frame: every row is copied again at the new width. A taller
    // one: its new rows are copied, written or not.
    const bool all = frame.width() != shared_.width;
    const int old_height = shared_.height;
    shared_.width = frame.width();
    shared_.height = frame.height();
    shared_.rows.resize(static_cast<std::size_t>(shared_.height));
    for (int y = 0; y < shared_.height; ++y) {
        if (!all && y < old_height && frame.row_changed_at(y) <= handed_changes_)
            continue;
        const std::uint8_t* row = frame.row(y);
        shared_.rows[y].assign(row, row + shared_.width);
        if (shared_.changed_low == shared_.changed_high) {
            shared_.changed_low = y;
            shared_.changed_high = y + 1;
        } else {
            shared_.changed_low = std::min(shared_.changed_low, y);
            shared_.changed_high = std::max(shared_.changed_high, y + 1);
        }
    }
    for (int i = 0; i < LUT_ENTRIES; ++i)
        shared_.palette[i] = model.lut(i);
    shared_.display_on = model.display_on();
    shared_.mode = model.mode();
    shared_.rows_received = model.rows();
}

void board_view::draw_loop() {
    // The drawing runs only when nothing else wants its processor: a view
    // that lags during a transfer catches up after it, while a board held up
    // for even a few microseconds leaves the PC napping. Lowering one's own
    // priority is always allowed.
    const sched_param idle{};
    pthread_setschedparam(pthread_self(), SCHED_IDLE, &idle);
    // Ctrl-C and closing the window are boardsim's to handle, not SDL's.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    // A few rows at most 60 times a second need no graphics driver, with its
    // threads and libraries; SDL_RENDER_DRIVER still picks another.
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    const auto give_up = [&](const std::string& why) {
        const std::lock_guard held(lock_);
        failure_ = why;
        closed_ = true;
        opened_or_closed_.notify_all();
    };
    if (!has_display()) {
        give_up("no display (DISPLAY is not set)");
        return;
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        give_up(SDL_GetError());
        return;
    }
    const std::string driver = SDL_GetCurrentVideoDriver();
    if (std::find(std::begin(HEADLESS_DRIVERS), std::end(HEADLESS_DRIVERS), driver) !=
        std::end(HEADLESS_DRIVERS)) {
        give_up("no display found (SDL fell back to its " + driver + " driver)");
        SDL_Quit();
        return;
    }
    bool closed_by_user = false;
    {
        view_drawing drawing(window_file_);
        const std::uint32_t events = SDL_RegisterEvents(2);
        if (!drawing.open() || events == static_cast<std::uint32_t>(-1)) {
            give_up(SDL_GetError());
        } else {
            {
                const std::lock_guard held(lock_);
                frame_event_ = events;
                end_event_ = events + 1;
                frame_interval_ = drawing.frame_interval();
                started_ = true;
            }
            opened_or_closed_.notify_all();
            closed_by_user = draw_events(drawing);
        }
    }
    SDL_Quit();
    // Closing the window is as Ctrl-C: boardsim's own handling of SIGINT decides what it ends.
    if (closed_by_user)
        kill(getpid(), SIGINT);
}

// Draws each hand-over until the window is closed (true) or the view ends (false).
bool board_view::draw_events(view_drawing& drawing) {
    bool by_user = false;
    bool failed = false;
    for (SDL_Event event;;) {
        if (SDL_WaitEvent(&event) == 0) {
            failed = true;
            break;
        }
        if (event.type == SDL_QUIT) {
            by_user = true;
            break;
        }
        if (event.type == end_event_)
            break;
        if (event.type == frame_event_) {
            {
                const std::lock_guard held(lock_);
                drawing.take(shared_);
            }
            if (!drawing.update()) {
                failed = true;
                break;
            }
        } else if (event.type == SDL_WINDOWEVENT &&
                   (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                    event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)) {
            drawing.present();
        }
    }
    // The board goes on without its view.
    if (failed)
        std::fprintf(stderr, "boardsim: --view: %s\n", SDL_GetError());
    const std::lock_guard held(lock_);
    closed_ = true;
    opened_or_closed_.notify_all();
    return by_user;
}

} // namespace boardtools
