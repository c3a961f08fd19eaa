// A window in this process's memory, with the board's side of each ring
// played by the test: the test fills the reply rings and reads the command ring.
#pragma once

#include "link/ring.h"

#include <array>
#include <cstdint>
#include <string>

struct board_double {
    alignas(64) std::array<std::uint8_t, boardtools::WINDOW_SIZE> memory{};
    boardtools::window_bytes shared{memory.data()};

    // The PC's side of this window, putting with policy.
    boardtools::pc_link link(boardtools::put_policy policy) {
        return boardtools::pc_link(shared, policy, "test");
    }

    std::uint8_t& at(std::size_t offset) { return memory[offset]; }

    // The board's put into a reply ring: slot first, head after.
    void answer(std::size_t ring, std::size_t head, const std::string& bytes) {
        for (char c : bytes) {
            memory[ring + memory[head]] = static_cast<std::uint8_t>(c);
            ++memory[head];
        }
    }
    void answer_out(const std::string& bytes) {
        answer(boardtools::OUT_RING, boardtools::OUT_HEAD, bytes);
    }
    void answer_err(const std::string& bytes) {
        answer(boardtools::ERR_RING, boardtools::ERR_HEAD, bytes);
    }

    // Everything unread in the command ring, consumed as the board would.
    std::string take_commands() {
        std::string taken;
        using namespace boardtools;
        while (memory[CMD_TAIL] != memory[CMD_HEAD])
            taken += static_cast<char>(memory[CMD_RING + memory[CMD_TAIL]++]);
        return taken;
    }
};
