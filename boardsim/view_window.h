// The view program's window: the frame copied from boardsim, its texture and
// the pixels behind it, row 0 first (drawn flipped, so that it lands at the
// bottom).
//
// The window's size is the view's own until the user resizes it: then it is
// the user's, and the frame fills whatever size it has. The view grows the
// window as rows arrive, at one scale for the frame's width, so that a load
// never re-zooms: the scale is chosen again only for a wider frame.
#pragma once

#include "boardsim/shared_frame.h"

#include <SDL.h>
#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace boardtools {

class view_window {
  public:
    struct size {
        int width;
        int height;
        bool operator==(const size&) const = default;
    };

    // The title names window_file unless it is empty; scale 0: chosen for the frame's width.
    view_window(std::string window_file, int scale)
        : window_file_(std::move(window_file)), fixed_scale_(scale) {}
    ~view_window();
    view_window(const view_window&) = delete;
    view_window& operator=(const view_window&) = delete;

    // False when SDL failed (SDL_GetError says why).
    bool open();
    // The display's frame time: hand-overs come at most this often.
    std::chrono::nanoseconds frame_interval() const;

    // Converts what changed in copy.
    void take(const frame_copy& copy);
    // Brings the window up to what take converted; false when SDL failed.
    bool update();
    void present();
    // The window has a new size: the user's, unless the view asked for it or
    // it is the full screen's.
    void size_changed(size now);
    void toggle_full_screen();

  private:
    bool full_screen() const;
    bool resize();
    bool fit_window();
    std::string title() const;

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

} // namespace boardtools
