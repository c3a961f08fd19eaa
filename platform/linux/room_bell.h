// A word beside the doorbell through which the board wakes a PC program that
// waits for room in the command ring. Without it the PC naps while the ring
// is full, each nap a wake-up whether the board has read or not; with it the
// PC sleeps until the board has freed the room it asked for. The PC writes
// into the word how much room it waits for, and sleeps on it; the board,
// each time it frees room, wakes it once that much is free.
//
// A board that rings the word says so by writing its count (the one that
// each emulator raises as it starts serving, platform/board_generation.h)
// beside it, with a mark. An emulator that knows nothing of the word leaves
// what was there before, which never matches the count it raised: the PC
// then naps as it does on the board's memory.
#pragma once

#include "platform/linux/doorbell.h"

#include <cstdint>

namespace boardtools {

// Where the word and the count of the board that rings it lie in a window
// file that has them, after the doorbell.
constexpr std::uint16_t ROOM_BELL_OFFSET = DOORBELL_END;
constexpr std::uint16_t ROOM_RINGER_OFFSET = ROOM_BELL_OFFSET + sizeof(std::uint32_t);
// The length of a window file as boardsim makes it.
constexpr std::uint16_t WINDOW_FILE_SIZE = ROOM_RINGER_OFFSET + sizeof(std::uint32_t);

class room_bell {
  public:
    room_bell() = default;
    // The bell of the window file mapped at base, which reaches WINDOW_FILE_SIZE.
    explicit room_bell(volatile std::uint8_t* base) : base_(base) {}

    bool present() const { return base_ != nullptr; }

    // The board's side: it rings the word from now on. After the board
    // counted itself in.
    void announce() const;
    // After the board has freed room in the command ring, room free now:
    // wakes the PC if it waits for no more.
    void tell_room(std::uint8_t room) const;

    // The PC's side: true when the board that serves the window now rings
    // the word.
    bool rung() const;
    // Asks to be woken once wanted bytes are free. The PC's next look at the
    // ring comes after it, and then sleep: the board sees the request, or the
    // PC sees the room.
    void arm(std::uint8_t wanted) const;
    // Sleeps until the board wakes the request armed with wanted, a signal
    // arrives or longest_us has passed; at once when it has woken it since
    // arm. True when the board woke it: it has just freed room in the window.
    bool sleep(std::uint8_t wanted, std::uint32_t longest_us) const;
    // The request is over.
    void disarm() const;

  private:
    std::uint32_t* word() const;

    volatile std::uint8_t* base_ = nullptr; // the window file's mapping; nullptr: no bell
};

// The bell of the window that this program's puts go to, which their waits
// for room sleep on: none until the window is reached with one.
void use_room_bell(room_bell bell);
room_bell room_bell_in_use();

} // namespace boardtools
