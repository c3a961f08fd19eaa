// Playing the board's side of the window: the reader of the command ring and
// the writer of both reply rings, with the model doing the board's work.
#pragma once

#include "boardsim/board.h"
#include "boardsim/pacer.h"
#include "boardsim/view.h"

#include <csignal>
#include <cstdio>
#include <string>

struct serve_settings {
    std::FILE* record = nullptr; // every command byte read is appended here
    std::string png;             // the picture file; empty for none
    std::FILE* trace = nullptr;  // the server's own trace lines; nullptr for none
    bool stats = false;          // time the traffic, for the line that finish prints
    board_view* view = nullptr;  // shown what changed as the server runs; nullptr for none
};

class server {
  public:
    // The window must be attached (window_attach) before serving.
    server(board& model, const serve_settings& settings, pacer pace);

    // Serves until stop becomes non-zero (a signal handler sets it).
    void serve(const volatile std::sig_atomic_t& stop);
    // Reads the command ring until it is empty: once the PC side has ended,
    // the last command it put is still read.
    void drain();
    // Places the pending answers as far as the reply rings have room and
    // writes the picture. False when the picture could not be written.
    bool finish();

  private:
    enum class read_result { nothing, read, held_back };

    read_result read_commands();
    void wait_for_pace();
    bool place_answers();
    bool show_picture();

    void note_traffic(read_result read);

    board& model_;
    serve_settings settings_;
    pacer pace_;
    // With stats: the first byte read, and the first poll that found the ring empty after reads.
    std::chrono::steady_clock::time_point first_read_, last_read_;
    bool reading_ = false;
};
