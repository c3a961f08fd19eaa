// boardsim's signal handling, set up for one run and taken down with it.
//
// The stop signals (SIGINT, SIGTERM, SIGHUP, SIGQUIT, and SIGPIPE sent by
// another process) end the serving, except while a command runs: then one
// that another process sent is passed on to the command, and one from the
// terminal has reached the command already, since it shares boardsim's
// process group. They are taken from the start, so that a set-up that waits
// (a record that is a named pipe, a display that does not answer) can be
// stopped too, and counted, so that an output's write that waits on its
// reader can be ended by them too. A SIGPIPE that boardsim's own write
// raised is left to that write's error. SIGCHLD tells that the command ended. Each system call is
// checked: main tells of a failure in one line and ends with status 1.
#pragma once

#include "ground/result.h"

#include <atomic>
#include <csignal>
#include <iterator>
#include <sys/types.h>

namespace boardtools {

class serve_signals {
  public:
    // Installs the handlers.
    serve_signals();
    // Puts back the actions and the signal mask found at the start, as far
    // as the set-up took them.
    ~serve_signals();
    serve_signals(const serve_signals&) = delete;
    serve_signals& operator=(const serve_signals&) = delete;

    // False when a call of the set-up failed; error() then is its failure.
    [[nodiscard]] bool ok() const { return static_cast<bool>(set_up_); }
    const failure& error() const { return set_up_.error(); }

    // Held signals wait until release; neither nests.
    void hold();
    void release();
    // Stop signals are passed on to command from now on, or end the serving
    // again once command is 0. Called with the signals held.
    void pass_on_to(pid_t command);

    // A stop that the user asked for without a signal (closing the view),
    // whatever the signals' dispositions: as SIGINT sent by another process,
    // it ends the serving or is passed on to a running command, as SIGTERM
    // where SIGINT was ignored at the start (the command ignores it too).
    // Not called with the signals held.
    void ask_stop();

    // Set by a stop signal that was not passed on, by ask_stop, and by a fault in the
    // window (platform/linux/window_loss.h), which ends the serving too.
    volatile std::sig_atomic_t& stop_requested();
    // The first stop signal that reached boardsim, passed on or not; 0 for none.
    int stopped_by() const;
    // How many stops have reached boardsim so far (signals passed on or not,
    // and ask_stop's):
    // after one, an output's write leaves a reader that takes nothing
    // (boardsim/output_file.h). Read from any thread.
    static const std::atomic<unsigned>& stops_taken();
    // Set once a child (the command, most often) has ended.
    const volatile std::sig_atomic_t& command_ended() const;
    // Clears command_ended, with the signals held, before the ended child is looked for.
    void clear_command_ended();

    // In a child that is about to become the command: each of the signals at
    // its default action (an ignored stop signal stays ignored) and none held.
    [[nodiscard]] static result<void> reset_for_command();

    static constexpr int STOP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

  private:
    void fail(literal call);

    sigset_t previous_mask_;
    struct sigaction previous_stop_[std::size(STOP_SIGNALS)];
    struct sigaction previous_child_;
    bool masked_ = false;
    std::size_t stops_taken_ = 0;
    bool child_taken_ = false;
    result<void> set_up_;
};

} // namespace boardtools
