// Where the shared window's bytes live in this program. Every access is one
// volatile byte, never wider, so the other side sees an index either old or
// new, never torn; the compiler neither merges nor drops nor moves one.
#pragma once

#include <cstdint>

#if defined(BOARD_DOS)
#include "platform/dos/window_bytes.h"
#else

#include "platform/doorbell.h"

namespace boardtools {

// The window as this process maps it: a simulated window file or the board's
// memory, with the file's doorbell when it has one.
class window_bytes {
  public:
    window_bytes() = default;
    explicit window_bytes(volatile std::uint8_t* base, doorbell bell = doorbell())
        : base_(base), bell_(bell) {}

    std::uint8_t read(std::uint16_t offset) const { return base_[offset]; }
    void write(std::uint16_t offset, std::uint8_t value) const { base_[offset] = value; }
    // After the PC published a command byte: wakes an emulator asleep on the window.
    void published() const { bell_.ring(); }
    const doorbell& bell() const { return bell_; }

  private:
    volatile std::uint8_t* base_ = nullptr;
    doorbell bell_;
};

} // namespace boardtools

#endif

namespace boardtools {

// Tells the processor that this is a loop polling the window: it then spins
// with less power and without flooding the memory system with reads.
inline void cpu_pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// Reaches the board's window for program; on failure says why in one line on
// the error stream ("program: window PATH: reason") and returns false.
bool reach_window(const char* program, window_bytes& bytes);

// Ends the program with one line on the error stream and status 1: the
// window did not keep what program wrote into it, so no board memory
// answers there.
[[noreturn]] void end_window_forgets(const char* program);

} // namespace boardtools
