// A board for fuzzing the PC side in one process: a thread that keeps the
// command ring drained, so that puts never wait for long.
#pragma once

#include "link/window.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <thread>

class board_thread {
  public:
    board_thread() {
        window_attach(memory_.data());
        reader_ = std::thread([this] { drain(); });
    }
    ~board_thread() {
        stop_ = true;
        reader_.join();
        window_attach(nullptr);
    }
    board_thread(const board_thread&) = delete;
    board_thread& operator=(const board_thread&) = delete;

  private:
    void drain() {
        volatile std::uint8_t* window = memory_.data();
        while (!stop_) {
            const std::uint8_t head = window[CMD_HEAD]; // the PC's
            // The slot must be read after the head that published it.
            std::atomic_thread_fence(std::memory_order_acquire);
            for (std::uint8_t tail = window[CMD_TAIL]; tail != head;) {
                static_cast<void>(window[CMD_RING + tail]);
                ++tail;
                // The slot must be read before cmd_tail hands it back.
                std::atomic_thread_fence(std::memory_order_release);
                window[CMD_TAIL] = tail;
            }
        }
    }

    alignas(64) std::array<std::uint8_t, WINDOW_SIZE> memory_{};
    std::atomic<bool> stop_{false};
    std::thread reader_;
};
