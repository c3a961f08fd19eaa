// The signal handling of a run: one object in main installs it and puts back
// the actions it found when it goes. Every call that sets it up is checked:
// the program tells of a failure and ends.
#pragma once

#include "ground/result.h"

#include <cstddef>
#include <signal.h>

namespace boardtools {

class signal_scope {
  public:
    // A PC program. SIGINT, SIGTERM, SIGHUP and SIGQUIT (held back between
    // defer_stops and allow_stops) and SIGPIPE leave key mode and end the
    // program as the signal would; SIGTSTP leaves key mode and stops, SIGCONT
    // enters it again. A signal that was ignored when the program started
    // (nohup, say) stays ignored. A fault in the window is watched apart
    // (platform/window_loss.h).
    signal_scope();
    ~signal_scope();
    signal_scope(const signal_scope&) = delete;
    signal_scope& operator=(const signal_scope&) = delete;

    // False when a call failed; error() then is its failure.
    [[nodiscard]] bool ok() const { return static_cast<bool>(set_up_); }
    const failure& error() const { return set_up_.error(); }

  private:
    struct taken {
        int signal_number;
        struct sigaction found;
    };
    void take(int signal_number, void (*handler)(int), int flags);
    void take_stop(int signal_number);
    void take(int signal_number, struct sigaction action);
    void fail(literal call);

    static constexpr std::size_t MAX_TAKEN = 8;
    taken taken_[MAX_TAKEN]{};
    std::size_t count_ = 0;
    result<void> set_up_;
};

// The value that the emulator sends (sigqueue) with a stop signal that it
// passes on to its command, so that the command can tell it from the same
// signal sent to the whole process group.
constexpr int PASSED_ON_STOP = 0x626f6172;

// How many times the program has been continued after a job stop, so that
// a wait timed across a stop can begin its timing again.
unsigned times_continued();

} // namespace boardtools
