// Which emulator serves a window file: a count that each boardsim raises as
// it takes the board's side. A PC program that finds the count changed is
// served by another board than the one it began with, and that board has
// lost what the first was given (it starts in text mode, its frame empty),
// however soon it took over. The count lies in the contents of the two lock
// bytes (platform/window_lock.h), which no lock reads or writes, so the
// window's used bytes and the file's layout stay as they are. The board's
// memory, a memory image and a window file too short for the doorbell have
// no count.
#pragma once

#include "ground/window_layout.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace boardtools {

constexpr std::uint16_t BOARD_GENERATION_OFFSET = WINDOW_SIZE;
// A mapping that reaches this far holds the count.
constexpr std::size_t BOARD_GENERATION_END = BOARD_GENERATION_OFFSET + sizeof(std::uint16_t);

// The count in the window mapped at base, which must hold it. The mapping
// starts on a page, so the count is aligned as an atomic access needs.
inline std::atomic_ref<std::uint16_t> board_generation(volatile std::uint8_t* base) {
    auto* count = const_cast<std::uint8_t*>(base + BOARD_GENERATION_OFFSET);
    return std::atomic_ref<std::uint16_t>(*reinterpret_cast<std::uint16_t*>(count));
}

} // namespace boardtools
