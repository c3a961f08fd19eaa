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

// Last: Xlib's macros (None, Bool) would clash with the names above.
#include <X11/Xlib.h>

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
// The keys of the view, as in the viewers of other devices.
constexpr SDL_Keycode CLOSE_KEYS[] = {SDLK_q, SDLK_ESCAPE};
constexpr SDL_Keycode FULL_SCREEN_KEY = SDLK_f;
constexpr std::uint32_t PIXEL_FORMAT = SDL_PIXELFORMAT_RGB888; // 0x00RRGGBB
// A chosen scale leaves the picture at most 1/SCREEN_SHARE of the screen's
// width, room beside it for the terminal that runs the load.
constexpr int SCREEN_SHARE = 2;

struct size {
    int width;
    int height;
    bool operator==(const size&) const = default;
};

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

bool closes(SDL_Keycode key) {
    return std::find(std::begin(CLOSE_KEYS), std::end(CLOSE_KEYS), key) != std::end(CLOSE_KEYS);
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

// The view whose drawing thread lost its display, for the handler below.
board_view* losing_view = nullptr;

} // namespace

// Xlib calls this in the drawing thread when the connection to the X server
// breaks, and ends the process if it returns. The view is marked closed and
// the thread is parked for the rest of the run, never to return into Xlib:
// the board goes on without its view, and its outputs are still written.
int board_view::on_display_lost(Display*) {
    board_view* view = losing_view;
    std::fprintf(stderr, "boardsim: --view: the connection to the display broke; serving goes "
                         "on without the view\n");
    {
        const std::lock_guard held(view->lock_);
        view->lost_ = true;
        view->closed_ = true;
        if (view->failure_.empty())
            view->failure_ = "the connection to the display broke";
    }
    view->opened_or_closed_.notify_all();
    for (;;)
        pause();
}

// The drawing thread's side: the window, its texture and the pixels behind
// it, row 0 first (drawn flipped, so that it lands at the bottom).
//
// The window's size is the view's own until the user resizes it: then it is
// the user's, and the frame fills whatever size it has. The view grows the
// window as rows arrive, at one scale for the frame's width, so that a load
// never re-zooms: the scale is chosen again only for a wider frame.
class view_drawing {
  public:
    view_drawing(std::string window_file, int scale)
        : window_file_(std::move(window_file)), fixed_scale_(scale) {}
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
        asked_.push_back({EMPTY_WIDTH, EMPTY_HEIGHT});
        window_ =
            SDL_CreateWindow(title().c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                             EMPTY_WIDTH, EMPTY_HEIGHT, SDL_WINDOW_RESIZABLE);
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
            if (shared.width != area_.width)
                widened_ = true;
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
        size output{0, 0};
        SDL_GetRendererOutputSize(renderer_, &output.width, &output.height);
        if (texture_ != nullptr) {
            const SDL_Rect frame = fitted(area_, output);
            SDL_RenderCopyEx(renderer_, texture_, nullptr, &frame, 0, nullptr, SDL_FLIP_VERTICAL);
        }
        SDL_RenderPresent(renderer_);
    }

    // The window has a new size: the user's, unless the view asked for it or
    // it is the full screen's.
    void size_changed(size now) {
        if (!full_screen() && std::find(asked_.begin(), asked_.end(), now) == asked_.end())
            user_sized_ = true;
        present();
    }

    void toggle_full_screen() {
        const bool leaving = full_screen();
        SDL_SetWindowFullscreen(window_, leaving ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
        // Rows that came meanwhile may want the window larger than it was.
        if (leaving)
            fit_window();
    }

  private:
    bool full_screen() const {
        return (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    }

    bool resize() {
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
    bool fit_window() {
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

    std::string title() const {
        char text[128];
        std::snprintf(text, sizeof text, "boardsim: display %s, %s mode, %" PRIu64 " rows received",
                      display_on_ ? "on" : "off", mode_ == board_mode::text ? "text" : "binary",
                      rows_received_);
        return window_file_.empty() ? text : text + (", window " + window_file_);
    }

    std::string window_file_;
    int fixed_scale_; // 0: chosen for the frame's width
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr; // area_ large; none while the area is empty

    std::array<palette_entry, LUT_ENTRIES> palette_{};
    std::array<std::uint32_t, LUT_ENTRIES> colours_{};
    size area_{0, 0};
    std::vector<std::uint32_t> pixels_;
    bool resized_ = false;
    bool widened_ = false; // the area is wider than when the scale was chosen
    int changed_low_ = 0;  // rows converted but not yet in the texture
    int changed_high_ = 0;

    int scale_ = 0;           // the window's scale for the area's width; 0 before the first row
    std::vector<size> asked_; // every size the view gave the window
    bool user_sized_ = false; // the user resized the window: it keeps the size given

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
        // A thread parked for good, or one still waiting for a display that
        // never answered: the process ends without it.
        if (lost_ || !started_) {
            drawer_.detach();
            return;
        }
        if (!closed_) {
            SDL_Event end{};
            end.type = end_event_;
            SDL_PushEvent(&end);
        }
    }
    drawer_.join();
}

bool board_view::open(const std::string& window_file, int scale,
                      const volatile std::sig_atomic_t& stop) {
    window_file_ = window_file;
    scale_ = scale;
    losing_view = this;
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
    while (!started_ && !closed_ && stop == 0)
        opened_or_closed_.wait_for(held, STOP_CHECK);
    if (started_ && !closed_)
        return true;
    if (!closed_)
        return false; // stopped while the display kept the thread waiting
    const bool lost = lost_;
    held.unlock();
    if (!lost)
        drawer_.join();
    std::fprintf(stderr, "boardsim: --view: no window on the display: %s\n", failure_.c_str());
    return false;
}

bool board_view::is_open() {
    const std::lock_guard held(lock_);
    return !closed_;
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
    // SDL sets a handler of its own as it starts: this one replaces it.
    XSetIOErrorHandler(on_display_lost);
    const std::string driver = SDL_GetCurrentVideoDriver();
    if (std::find(std::begin(HEADLESS_DRIVERS), std::end(HEADLESS_DRIVERS), driver) !=
        std::end(HEADLESS_DRIVERS)) {
        give_up("no display found (SDL fell back to its " + driver + " driver)");
        SDL_Quit();
        return;
    }
    bool closed_by_user = false;
    {
        view_drawing drawing(window_file_, scale_);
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
    for (SDL_Event event; !by_user;) {
        if (SDL_WaitEvent(&event) == 0) {
            failed = true;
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
        } else if (event.type == SDL_WINDOWEVENT) {
            if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                drawing.size_changed({event.window.data1, event.window.data2});
            else if (event.window.event == SDL_WINDOWEVENT_EXPOSED)
                drawing.present();
        } else if (event.type == SDL_KEYDOWN && event.key.repeat == 0) {
            by_user = closes(event.key.keysym.sym);
            if (event.key.keysym.sym == FULL_SCREEN_KEY)
                drawing.toggle_full_screen();
        } else {
            by_user = event.type == SDL_QUIT;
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
