// The signal handling of a run: one object in main installs it and puts back
// the actions it found when it goes. Every call that sets it up is checked; a
// failure ends the program with one line and status 1.
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <signal.h>
#include <string>

namespace boardtools {

class signal_scope {
  public:
    // A PC program. SIGINT, SIGTERM, SIGHUP and SIGQUIT (held back between
    // defer_stops and allow_stops) and SIGPIPE leave key mode and end the
    // program as the signal would; SIGTSTP leaves key mode and stops, SIGCONT
    // enters it again. A fault in the window (its file cut short while
    // mapped) leaves key mode and ends the program with one line, status 1.
    // A signal that was ignored when the program started (nohup, say) stays ignored.
    explicit signal_scope(const char* program);
    // The emulator: a fault in the window is told in one line and sets stop,
    // so that serving ends; the window then reads as zeros. window_lost()
    // tells the run's end to fail.
    signal_scope(const char* program, volatile std::sig_atomic_t& stop);
    ~signal_scope();
    signal_scope(const signal_scope&) = delete;
    signal_scope& operator=(const signal_scope&) = delete;

  private:
    struct taken {
        int signal_number;
        struct sigaction found;
    };
    void take(int signal_number, void (*handler)(int), int flags);
    void take_window_faults();

    static constexpr std::size_t MAX_TAKEN = 8;
    taken taken_[MAX_TAKEN]{};
    std::size_t count_ = 0;
};

// Where the window is mapped, so that a fault in it is told from any other
// SIGBUS and the line can name it. Called by the mapping.
void note_window(volatile std::uint8_t* base, std::size_t size, const std::string& path);

// True once a fault in the window has been met (the emulator's scope only).
bool window_lost();

// What a look at a simulated window file found: sound, shorter than what
// is mapped of it (a cut that leaves its first page raises no fault), or, on
// the PC side, served by no emulator any more.
enum class window_health { sound, cut_short, unserved };

// A window found anything but sound is lost: told in one line and handled
// as a fault in it is, once.
void end_window_use(window_health health);

// How many times the program has been continued after a job stop, so that
// a wait timed across a stop can begin its timing again.
unsigned times_continued();

// Leaves key mode and ends the process as signal_number does by default.
// Async-signal-safe.
[[noreturn]] void end_by_signal(int signal_number);

} // namespace boardtools
