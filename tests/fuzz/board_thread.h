// A board for fuzzing the PC side in one process: a thread that keeps the
// command ring drained with the board's own reader, so that puts never wait for long.
#pragma once

#include "link/ring.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <thread>

class board_thread {
  public:
    board_thread() : reader_([this] { drain(); }) {}
    ~board_thread() {
        stop_ = true;
        reader_.join();
    }
    board_thread(const board_thread&) = delete;
    board_thread& operator=(const board_thread&) = delete;

    const boardtools::window_bytes& shared() const { return shared_; }

  private:
    void drain() {
        boardtools::command_reader commands(shared_);
        std::uint8_t taken[boardtools::RING_SIZE];
        while (!stop_)
            commands.take(taken, commands.unread());
    }

    alignas(64) std::array<std::uint8_t, boardtools::WINDOW_SIZE> memory_{};
    boardtools::window_bytes shared_{memory_.data()};
    std::atomic<bool> stop_{false};
    std::thread reader_;
};
