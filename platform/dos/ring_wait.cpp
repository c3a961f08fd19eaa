// Waiting for room in the command ring: a single-tasking program spins,
// timed by the BIOS tick count. Once the stall notice has promised that
// Ctrl-C gives up, Ctrl-C and Ctrl-Break end the program on every DOS.

#include "platform/ring_wait.h"

#include "platform/console.h"
#include "platform/dos/dos_calls.h"
#include "platform/window_bytes.h"

namespace boardtools {

namespace {

// The BIOS counts 18.2 ticks a second.
constexpr std::uint32_t US_PER_TICK = 54925;

// The tick count as microseconds. It returns to 0 at midnight; a wait across
// it gives its notice early, which does no harm.
class bios_wait_clock final : public wait_clock {
  public:
    std::uint32_t now_us() override { return dos::bios_ticks() * US_PER_TICK; }
    // Nothing else runs that the time could be given to.
    void nap_us(std::uint32_t) override {}
};

constinit bios_wait_clock system_clock;

constexpr std::uint8_t CTRL_C = 3;
// What the BIOS puts into its keyboard buffer on Ctrl-Break.
constexpr std::uint16_t CTRL_BREAK_KEY = 0x0000;
// What DOS shows when it ends a program on Ctrl-C, and the status it leaves
// (FreeDOS: ERRORLEVEL 3), so that a batch file sees the same on every DOS.
constexpr const char* CTRL_C_ECHO = "^C\n";
constexpr std::uint8_t CTRL_C_STATUS = 3;

// Set once a wait has begun to look for Ctrl-Break: from then on the break
// flag is the user's answer to the notice.
bool watching_break = false;

// Some DOSes (DOSBox) never look for Ctrl-C in function 0Bh, so the wait
// looks at the BIOS keyboard itself. Another key ahead of a Ctrl-C hides it,
// as it does from DOS; it stays for the program to read.
bool ctrl_c_pressed() {
    if (!watching_break) {
        // Set by a Ctrl-Break before this wait, which has been dealt with.
        if (dos::bios_break_flag())
            dos::clear_bios_break_flag();
        watching_break = true;
    }
    std::uint16_t key;
    const bool waiting = dos::bios_key_waiting(key);
    const bool stop = waiting && ((key & 0xFF) == CTRL_C || key == CTRL_BREAK_KEY);
    if (stop)
        dos::bios_take_key();
    return stop || dos::bios_break_flag();
}

// As DOS ends a program on Ctrl-C: no closing commands, nothing more written
// out.
[[noreturn]] void end_by_ctrl_c() {
    dos::clear_bios_break_flag();
    write_text(stream::error, CTRL_C_ECHO);
    dos::terminate(CTRL_C_STATUS);
}

} // namespace

ring_wait::ring_wait() : ring_wait(system_clock) {}

ring_wait::ring_wait(wait_clock& clock) : clock_(clock), started_(clock.now_us()) {}

// The window is the board's memory: it cannot be cut short.
result<void> ring_wait::finished() {
    return {};
}

result<void> ring_wait::pause() {
    cpu_pause();
    // A pure spin never enters DOS, which acts on Ctrl-C only in its own
    // calls: once the user has been told, each pause asks DOS whether a key
    // waits, which removes none, and then looks for what DOS let pass.
    if (told_) {
        dos::input_waiting();
        if (ctrl_c_pressed())
            end_by_ctrl_c();
    }
    note_time(clock_.now_us());
    return {};
}

} // namespace boardtools
