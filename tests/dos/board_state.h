// The test board's state, in the resident program's memory. Interrupt vector
// BOARD_VECTOR points at it, so that the other test programs find it.
#pragma once

#include "tests/support/dos/resident.h"

#include <cstddef>
#include <cstdint>

namespace boardtools {

constexpr std::uint8_t BOARD_VECTOR = 0x60;
constexpr char BOARD_SIGNATURE[4] = {'B', 'R', 'D', '1'};
constexpr std::size_t CAPTURE_SIZE = 40000;
constexpr std::size_t ANSWER_SIZE = 64;

struct board_state {
    char signature[4];
    std::uint16_t captured;        // bytes in capture
    std::uint8_t overflowed;       // 1 once a byte found capture full
    std::uint8_t answered;         // 1 once the answers are in the reply rings
    std::uint8_t output_length;    // bytes of output_answer
    std::uint8_t error_length;     // bytes of error_answer
    std::uint32_t previous_vector; // what BOARD_VECTOR held before
    std::uint16_t hold_ticks;      // ticks still to leave unread bytes alone
    char output_answer[ANSWER_SIZE];
    char error_answer[ANSWER_SIZE];
    std::uint8_t capture[CAPTURE_SIZE];
};

// Offsets of the fields that the capture program reads from afar.
constexpr std::uint16_t CAPTURED_AT = offsetof(board_state, captured);
constexpr std::uint16_t OVERFLOWED_AT = offsetof(board_state, overflowed);
constexpr std::uint16_t CAPTURE_AT = offsetof(board_state, capture);
constexpr std::uint16_t HOLD_TICKS_AT = offsetof(board_state, hold_ticks);
constexpr std::uint16_t PREVIOUS_VECTOR_AT = offsetof(board_state, previous_vector);

// Reads and writes of another segment's bytes through GS.
using far_byte = volatile __attribute__((address_space(256))) std::uint8_t;

inline void set_far_segment(std::uint16_t segment) {
    asm volatile("movw %0, %%gs" : : "r"(segment) : "memory");
}
inline std::uint8_t far_read(std::uint16_t offset) {
    return *reinterpret_cast<far_byte*>(static_cast<std::uintptr_t>(offset));
}
inline void far_write(std::uint16_t offset, std::uint8_t value) {
    *reinterpret_cast<far_byte*>(static_cast<std::uintptr_t>(offset)) = value;
}

inline std::uint32_t far_dword(std::uint16_t offset) {
    std::uint32_t value = 0;
    for (std::uint16_t i = 4; i-- > 0;) {
        value = value << 8 | far_read(static_cast<std::uint16_t>(offset + i));
    }
    return value;
}

// Finds the resident board: segment and offset of its state, and sets GS to
// its segment. False when no board is resident.
inline bool find_board(std::uint16_t& segment, std::uint16_t& at) {
    resident::get_vector(BOARD_VECTOR, segment, at);
    set_far_segment(segment);
    for (std::uint16_t i = 0; i < 4; ++i) {
        if (far_read(static_cast<std::uint16_t>(at + i)) != BOARD_SIGNATURE[i]) {
            return false;
        }
    }
    return true;
}

} // namespace boardtools
