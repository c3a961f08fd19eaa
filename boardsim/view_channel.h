// What boardsim and its view tell each other, one packet a message, through
// a socket pair: boardsim wakes the view when a hand-over waits in the shared
// frame; the view tells that its window is open, that the user closed it, or
// why it ends. Neither side ever waits to send: a message that finds no room
// is dropped (a wake-up that finds no room has one waiting already).
#pragma once

#include <chrono>
#include <string>

namespace boardtools {

// The descriptors that the view program finds open: the shared frame, read
// only, and its end of the channel.
constexpr int VIEW_FRAME_FD = 3;
constexpr int VIEW_CHANNEL_FD = 4;

enum class view_news {
    none,   // nothing waiting
    opened, // the window is open; interval is the display's frame time
    closed, // the user closed the window (or q or Esc in it)
    ending, // the view ends; text says why, after "boardsim: --view: "
    gone,   // the other side has closed the channel or ended
};

struct view_message {
    view_news news = view_news::none;
    std::chrono::nanoseconds interval{0};
    std::string text;
};

// The longest text that a message carries.
constexpr std::size_t VIEW_TEXT_MAX = 240;

// The view's side. Each may be called from Xlib's error handlers.
void tell_opened(int channel, std::chrono::nanoseconds interval);
void tell_closed(int channel);
void tell_ending(int channel, const char* text);
// Waits for boardsim's next wake-up; false once boardsim has closed the
// channel (it asks the view to end) or has ended.
bool wait_for_wake(int channel);

// boardsim's side.
void wake_view(int channel);
// The next message without waiting (news none when there is none).
view_message take_message(int channel);

} // namespace boardtools
