// Where things lie in the shared window: three 256-byte rings and six index
// bytes that the PC and the board both reach, one byte at a time.
#pragma once

#include <cstdint>

namespace boardtools {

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
