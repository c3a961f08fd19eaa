// A window in this process's memory, with the board's side of each ring
// played by the test: the test fills the reply rings and reads the command ring.
#pragma once

#include "link/window.h"

#include <array>
#include <cstdint>
#include <string>

struct board_double {
    alignas(64) std::array<std::uint8_t, WINDOW_SIZE> memory{};

    board_double() { window_attach(memory.data()); }
    ~board_double() { window_attach(nullptr); }

    std::uint8_t& at(std::size_t offset) { return memory[offset]; }

    // The board's put into a reply ring: slot first, head after.
    void answer(std::size_t ring, std::size_t head, const std::string& bytes) {
        for (char c : bytes) {
            memory[ring + memory[head]] = static_cast<std::uint8_t>(c);
            ++memory[head];
        }
    }
    void answer_out(const std::string& bytes) { answer(OUT_RING, OUT_HEAD, bytes); }
    void answer_err(const std::string& bytes) { answer(ERR_RING, ERR_HEAD, bytes); }

    // Everything unread in the command ring, consumed as the board would.
    std::string take_commands() {
        std::string taken;
        while (memory[CMD_TAIL] != memory[CMD_HEAD])
            taken += static_cast<char>(memory[CMD_RING + memory[CMD_TAIL]++]);
        return taken;
    }
};
