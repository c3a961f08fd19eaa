// The live view: a window on the display that shows the board's frame memory
// as the rows arrive, through the palette as the PNG shows it, row 0 at the
// bottom. A program of its own draws it (boardsim-view, view_main.cpp), which
// boardsim starts and can always end: it reads the frame from memory that
// only boardsim writes (shared_frame.h) and tells of its window through a
// channel (view_channel.h). Whatever the display library does there (an
// exit, a hang, a crash) ends or stalls the view alone: boardsim says so in
// one line and serves on. The server hands over only while it has nothing
// to read, at most once per frame of the display, and never waits for the
// view to do so.
#pragma once

#include "boardsim/board.h"
#include "boardsim/shared_frame.h"
#include "boardsim/signals.h"

#include <chrono>
#include <csignal>
#include <cstdint>
#include <string>
#include <sys/types.h>

namespace boardtools {

// False in a boardsim built without the view program (no SDL2), whose
// --view only says so.
extern const bool VIEW_BUILT;

class board_view {
  public:
    board_view() = default;
    // Ends the view: asks it to go, and kills it when it has not gone soon.
    ~board_view();
    board_view(const board_view&) = delete;
    board_view& operator=(const board_view&) = delete;

    // Starts the view and waits until its window is open, its title naming
    // window_file unless that is empty, its scale fixed when scale is not 0;
    // false after one line on the error stream saying why there is none (no
    // display, most often), or without a word once a stop signal came first.
    // Closing the window later (or q or Esc in it) is a stop that signals
    // takes as it takes SIGINT from another process (serve_signals::ask_stop).
    bool open(const std::string& window_file, int scale, serve_signals& signals);
    // False once the window is gone.
    bool is_open();

    // The server calls this while it has nothing to read: at most once a
    // frame of the display it hears from the view and hands over what changed.
    void show(const board& model) {
        if (pid_ < 0)
            return;
        const auto now = clock::now();
        if (now >= next_look_)
            look(model, now);
    }
    // Hears from the view now: a server about to sleep long calls this.
    void take_news();
    // Shows model as it is, then waits until the window is closed or stop is set.
    void wait_closed(const board& model, const volatile std::sig_atomic_t& stop);

  private:
    using clock = std::chrono::steady_clock;

    bool start(const std::string& window_file, int scale);
    bool wait_opened();
    void look(const board& model, clock::time_point now);
    void hand_over(const board& model);
    void stop_talking();
    bool reap();
    void end();

    frame_sharing frame_;
    serve_signals* signals_ = nullptr;
    pid_t pid_ = -1;      // the view, until it is reaped
    int channel_ = -1;    // boardsim's end, until the view has ended or is asked to
    bool opened_ = false; // its window opened
    bool open_ = false;   // and is still there
    bool told_ = false;   // the view told why it ended, or was asked to end
    bool killed_ = false;
    clock::time_point ending_since_; // when the channel was closed
    clock::duration frame_interval_{};
    clock::time_point next_look_;
    std::uint64_t handed_bytes_ = 0;
};

} // namespace boardtools
