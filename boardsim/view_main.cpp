// boardsim-view: the live view of one boardsim, which starts it for --view
// with the shared frame and its channel at VIEW_FRAME_FD and VIEW_CHANNEL_FD
// (view_channel.h). It shows the frame in a window on the display, tells
// boardsim that the window is open, that the user closed it, or why it ends,
// and ends as soon as boardsim closes the channel or dies. It never tidies
// up on the way out: the display removes the window of a program that has
// gone, and a display that does not answer cannot hold up the end.
//
// usage (by boardsim only): boardsim-view PARENT_PID SCALE [WINDOW_FILE]
#include "boardsim/shared_frame.h"
#include "boardsim/view_channel.h"
#include "boardsim/view_window.h"
#include "platform/reason.h"

#include <SDL.h>
#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sched.h>
#include <string>
#include <sys/prctl.h>
#include <thread>
#include <unistd.h>

// Last: Xlib's macros (None, Bool) would clash with the names above.
#include <X11/Xlib.h>

using namespace boardtools;

namespace {

constexpr int FAILED = 1;
constexpr int BAD_USAGE = 2;
// What SDL falls back to when it finds no display: these draw nowhere.
constexpr const char* HEADLESS_DRIVERS[] = {"offscreen", "dummy"};
// The keys of the view, as in the viewers of other devices.
constexpr SDL_Keycode CLOSE_KEYS[] = {SDLK_q, SDLK_ESCAPE};
constexpr SDL_Keycode FULL_SCREEN_KEY = SDLK_f;
constexpr const char* SERVING_ON = "; serving goes on without the view";

// Whether the window has opened: what the view says of its end depends on it.
std::atomic<bool> window_opened{false};
// A hand-over waits for the drawing: one event in SDL's queue stands for any number.
std::atomic<bool> frame_waiting{false};

// Tells boardsim why the view ends, and ends it.
[[noreturn]] void end_view(const std::string& why) {
    const std::string text = window_opened ? why + SERVING_ON : "no window on the display: " + why;
    tell_ending(VIEW_CHANNEL_FD, text.c_str());
    _exit(FAILED);
}

bool set(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// Without one SDL would try its other ways to a screen, each complaining.
bool has_display() {
    return set("DISPLAY") || set("WAYLAND_DISPLAY");
}

// Why SDL found no display it could use: the one named that could not be
// reached, where one was.
std::string no_display_reason(const std::string& sdl_says) {
    if (set("DISPLAY")) {
        Display* display = XOpenDisplay(nullptr);
        if (display == nullptr)
            return std::string("the display ") + std::getenv("DISPLAY") + " could not be reached";
        XCloseDisplay(display);
    } else if (set("WAYLAND_DISPLAY")) {
        return std::string("the display ") + std::getenv("WAYLAND_DISPLAY") +
               " could not be reached";
    }
    return sdl_says;
}

bool closes(SDL_Keycode key) {
    return std::find(std::begin(CLOSE_KEYS), std::end(CLOSE_KEYS), key) != std::end(CLOSE_KEYS);
}

// Xlib calls this when the connection to the X server breaks, and would end
// the program in its own words if it returned.
int on_display_lost(Display*) {
    end_view("the connection to the display broke");
}

// A request that the X server refused (the window destroyed by another
// client, say): Xlib's own handler would end the program in several lines.
int on_request_refused(Display* display, XErrorEvent* error) {
    char text[128];
    XGetErrorText(display, error->error_code, text, sizeof text);
    end_view(std::string("the display refused a request (") + text + ")");
}

// Each wake-up from boardsim becomes a drawing; the end of the channel ends the view.
void listen_to_boardsim(std::uint32_t frame_event) {
    while (wait_for_wake(VIEW_CHANNEL_FD)) {
        if (frame_waiting.exchange(true))
            continue;
        SDL_Event frame{};
        frame.type = frame_event;
        SDL_PushEvent(&frame);
    }
    _exit(0);
}

// Opens SDL and the window; ends the view when it cannot.
void open_window(view_window& window) {
    // Closing the window is boardsim's to handle, and a signal ends the view outright.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    // A few rows at most 60 times a second need no graphics driver, with its
    // threads and libraries; SDL_RENDER_DRIVER still picks another.
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (!has_display())
        end_view("no display (DISPLAY is not set)");
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        end_view(no_display_reason(SDL_GetError()));
    // SDL sets handlers of its own as it starts: these replace them.
    XSetIOErrorHandler(on_display_lost);
    XSetErrorHandler(on_request_refused);
    const std::string driver = SDL_GetCurrentVideoDriver();
    if (std::find(std::begin(HEADLESS_DRIVERS), std::end(HEADLESS_DRIVERS), driver) !=
        std::end(HEADLESS_DRIVERS))
        end_view(
            no_display_reason("no display found (SDL fell back to its " + driver + " driver)"));
    if (!window.open())
        end_view(SDL_GetError());
}

// Draws each hand-over until the window is closed, which boardsim is told.
[[noreturn]] void draw(view_window& window, frame_reader& frame, std::uint32_t frame_event) {
    frame_copy copy;
    for (SDL_Event event;;) {
        if (SDL_WaitEvent(&event) == 0)
            end_view(SDL_GetError());
        bool closed = event.type == SDL_QUIT;
        if (event.type == frame_event) {
            frame_waiting = false;
            // A torn copy is left: the hand-over that tore it wakes the view again.
            if (frame.take(copy)) {
                window.take(copy);
                if (!window.update())
                    end_view(SDL_GetError());
            }
        } else if (event.type == SDL_WINDOWEVENT) {
            if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                window.size_changed({event.window.data1, event.window.data2});
            else if (event.window.event == SDL_WINDOWEVENT_EXPOSED)
                window.present();
        } else if (event.type == SDL_KEYDOWN && event.key.repeat == 0) {
            closed = closes(event.key.keysym.sym);
            if (event.key.keysym.sym == FULL_SCREEN_KEY)
                window.toggle_full_screen();
        }
        if (closed) {
            tell_closed(VIEW_CHANNEL_FD);
            _exit(0);
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fputs("boardsim-view: boardsim starts this program for its --view\n", stderr);
        return BAD_USAGE;
    }
    // It dies with boardsim, however boardsim dies; the look at the parent
    // covers a boardsim that died before the prctl.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != std::atoi(argv[1]))
        return FAILED;
    // The drawing runs only when nothing else wants its processor: a view
    // that lags during a transfer catches up after it, while a board held up
    // for even a few microseconds leaves the PC napping. Threads started
    // later (SDL's, the listener) keep the policy.
    const sched_param idle{};
    sched_setscheduler(0, SCHED_IDLE, &idle);
    frame_reader frame;
    if (const result<void> mapped = frame.map(VIEW_FRAME_FD); !mapped)
        end_view(std::string(mapped.error().what()) + ": " + reason_text(mapped.error()));
    close(VIEW_FRAME_FD);

    view_window window(argc == 4 ? argv[3] : "", std::atoi(argv[2]));
    open_window(window);
    const std::uint32_t frame_event = SDL_RegisterEvents(1);
    if (frame_event == static_cast<std::uint32_t>(-1))
        end_view(SDL_GetError());
    window_opened = true;
    tell_opened(VIEW_CHANNEL_FD, window.frame_interval());
    std::thread(listen_to_boardsim, frame_event).detach();
    draw(window, frame, frame_event);
}
