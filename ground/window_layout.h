// Where the shared window lies in the PC's memory, and where things lie in
// it: three 256-byte rings and six index bytes that the PC and the board
// both reach, one byte at a time.
#pragma once

#include <cstdint>

namespace boardtools {

// Where the board's window lies in the PC's memory: a real-mode segment,
// and the physical address that it makes. The build reads BOARD_SEGMENT
// from this line for the DOS programs and the tests.
constexpr std::uint16_t BOARD_SEGMENT = 0xC600;
constexpr std::uint32_t REAL_BOARD_ADDRESS = std::uint32_t{BOARD_SEGMENT} * 16;

constexpr std::uint16_t RING_SIZE = 256;
constexpr std::uint16_t CMD_RING = 0x000;
constexpr std::uint16_t OUT_RING = 0x100;
constexpr std::uint16_t ERR_RING = 0x200;
constexpr std::uint16_t CMD_HEAD = 0x300; // written by the PC
constexpr std::uint16_t CMD_TAIL = 0x301; // written by the board
constexpr std::uint16_t OUT_HEAD = 0x302; // written by the board
constexpr std::uint16_t OUT_TAIL = 0x303; // written by the PC
constexpr std::uint16_t ERR_HEAD = 0x304; // written by the board
constexpr std::uint16_t ERR_TAIL = 0x305; // written by the PC
constexpr std::uint16_t WINDOW_SIZE = 0x306;

// Where one ring lies: its slots and its two index bytes.
struct ring_place {
    std::uint16_t slots;
    std::uint16_t head; // written by the ring's writer
    std::uint16_t tail; // written by the ring's reader
};

constexpr ring_place OUTPUT_RING{OUT_RING, OUT_HEAD, OUT_TAIL};
constexpr ring_place ERROR_RING{ERR_RING, ERR_HEAD, ERR_TAIL};

} // namespace boardtools
