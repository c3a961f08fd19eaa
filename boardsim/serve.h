// Playing the board's side of the window: the reader of the command ring and
// the writer of both reply rings, polling while the PC side runs.
#pragma once

#include "boardsim/board.h"
#include "boardsim/command_intake.h"
#include "boardsim/pacer.h"
#include "boardsim/traffic_report.h"
#include "boardsim/view.h"
#include "link/ring.h"
#include "platform/linux/doorbell.h"

#include <csignal>
#include <string>

namespace boardtools {

class server {
  public:
    // Serves the board's side of the rings in w, which must be mapped by
    // now: the command ring's tail is taken as found; window is its path,
    // which a loss of it names. An idle board sleeps on bell when the window
    // has one. With stats, the traffic is timed for the line that finish
    // prints; a view, when there is one, is shown what changed as the server
    // runs.
    server(const window_bytes& w, std::string window, doorbell bell, board& model,
           command_intake& intake, pacer pace, bool stats, board_view* view);

    // Serves until stop becomes non-zero (a signal handler sets it).
    void serve(const volatile std::sig_atomic_t& stop);
    // Reads the command ring until it is empty or stop becomes non-zero:
    // once the PC side has ended, the last command it put is still read.
    // given_up: a stop signal ended the PC side, so a stalled board ends
    // the drain rather than keep the user waiting.
    void drain(const volatile std::sig_atomic_t& stop, bool given_up);
    // Places the pending answers as far as the reply rings have room, writes
    // the outputs and tells of the traffic, after a last look at the window
    // (a cut found is told, and window_lost then holds). False when an output failed.
    bool finish();

  private:
    enum class read_result { nothing, read, held_back };

    read_result read_commands();
    bool place_answers();
    void sleep_until_rung(const volatile std::sig_atomic_t& stop);
    void tell_if_lost(const result<void>& looked) const;

    command_reader commands_;
    std::string window_;
    doorbell bell_;
    reply_writer out_;
    reply_writer err_;
    board& model_;
    command_intake& intake_;
    pacer pace_;
    bool stats_;
    traffic_stats traffic_;
    board_view* view_;
};

} // namespace boardtools
