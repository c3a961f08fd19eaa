// The live view: a window on the display that shows the board's frame memory
// as the rows arrive, through the palette as the PNG shows it, row 0 at the
// bottom. A thread of its own draws it, so that drawing never holds up the
// board: the server only hands over the rows that changed, at most once per
// frame of the display, and never waits for the drawing to do so.
#pragma once

#include "boardsim/board.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct _XDisplay;

namespace boardtools {

class view_drawing;

// False in a boardsim built without SDL2, whose --view only says so.
extern const bool VIEW_BUILT;

class board_view {
    friend class view_drawing;

  public:
    board_view() = default;
    ~board_view();
    board_view(const board_view&) = delete;
    board_view& operator=(const board_view&) = delete;

    // Opens the window, its title naming window_file unless that is empty,
    // its scale fixed when scale is not 0; false after one line on the error
    // stream saying why there is none (no display, most often), or without a
    // word once stop is set while the display does not answer. Closing the
    // window later (or q or Esc in it) stops boardsim as a SIGINT does;
    // losing the display closes the view, and the board serves on.
    bool open(const std::string& window_file, int scale, const volatile std::sig_atomic_t& stop);
    // False once the window is gone.
    bool is_open();

    // The server calls this while it has nothing to read: the drawing thread
    // that it may wake keeps the processor, once it has it, until the
    // scheduler's next tick, which would hold up a PC that is putting bytes.
    void show(const board& model) {
        if (model.bytes() != handed_bytes_)
            hand_over(model, /*now_or_never=*/false);
    }
    // Shows model as it is, then waits until the window is closed or stop is set.
    void wait_closed(const board& model, const volatile std::sig_atomic_t& stop);

  private:
    // What the window shows, shared by the server and the drawing thread.
    struct frame_copy {
        std::array<palette_entry, LUT_ENTRIES> palette{};
        int width = 0;
        int height = 0;
        std::vector<std::vector<std::uint8_t>> rows; // height rows of width indices
        int changed_low = 0;                         // rows changed since the last drawing:
        int changed_high = 0;                        // [changed_low, changed_high)
        bool display_on = true;
        board_mode mode = board_mode::text;
        std::uint64_t rows_received = 0;
        bool handed = false; // a hand-over the drawing thread has not taken yet
    };

    static int on_display_lost(struct _XDisplay* display);
    void hand_over(const board& model, bool now_or_never);
    void copy_changes(const board& model);
    void draw_loop();
    bool draw_events(view_drawing& drawing);

    std::thread drawer_;
    std::mutex lock_;
    std::condition_variable opened_or_closed_;
    bool started_ = false; // the drawing thread finished opening the window
    bool closed_ = false;  // the window is gone (or never opened)
    bool lost_ = false;    // the display went away: the drawing thread is parked
    std::string failure_;  // why the window could not be opened
    frame_copy shared_;    // under lock_

    // The server's own: what it handed over last, and when it may hand over again.
    std::uint64_t handed_bytes_ = 0;
    std::uint64_t handed_changes_ = 0;
    std::chrono::steady_clock::time_point next_hand_over_;
    std::chrono::steady_clock::duration frame_interval_{};

    std::string window_file_;
    int scale_ = 0;
    std::uint32_t frame_event_ = 0; // an SDL event type: a hand-over is waiting
    std::uint32_t end_event_ = 0;   // an SDL event type: close the window, the thread ends
};

} // namespace boardtools
