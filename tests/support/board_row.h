// A row packet read back by the board emulator's own decoder. The loader's
// encoder and the board's decoder were written apart, so each checks the
// other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// Feeds packet, its tag included and its row below 4096, to the board's decoder and returns the
// pixels the board stored for it, from column first_x on; nothing when the
// packet is not one whole packet that ends at its last byte with no pixel
// dropped. The width columns that expected names are first filled with the
// complement of expected, so a pixel the board never stored cannot pass.
std::optional<std::vector<std::uint8_t>> board_row(const std::uint8_t* packet, std::size_t length,
                                                   const std::uint8_t* expected, std::size_t width);
