#include "bench/ring_pump.h"

#include "link/ring.h"
#include "link/window.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The board's side: each slot read when cmd_tail differs from cmd_head, cmd_tail advanced per byte.
void read_like_the_board(volatile std::uint8_t* window, std::size_t count) {
    std::uint8_t tail = window[CMD_TAIL]; // ours: only this side writes cmd_tail
    std::uint8_t sum = 0;
    for (std::size_t read = 0; read < count;) {
        const std::uint8_t head = window[CMD_HEAD]; // the PC's
        // The slots must be read after the head that published them.
        std::atomic_thread_fence(std::memory_order_acquire);
        for (; tail != head && read < count; ++read) {
            sum += window[CMD_RING + tail];
            ++tail;
            // The slot must be read before cmd_tail hands it back to the PC.
            std::atomic_thread_fence(std::memory_order_release);
            window[CMD_TAIL] = tail;
        }
    }
    window[OUT_RING] = sum; // keeps the reads from being dropped
}

} // namespace

double ring_pump_bytes_per_second(std::size_t count) {
    void* shared =
        mmap(nullptr, WINDOW_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED)
        return 0;
    auto* window = static_cast<volatile std::uint8_t*>(shared);
    const auto start = std::chrono::steady_clock::now();
    const pid_t board = fork();
    if (board == 0) {
        read_like_the_board(window, count);
        _exit(0);
    }
    window_attach(window);
    link_set_put_policy(put_policy::waiting, "ring_pump");
    for (std::size_t i = 0; i < count; ++i)
        link_put_byte(static_cast<std::uint8_t>(i * 131));
    int status = 0;
    waitpid(board, &status, 0);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    window_attach(nullptr);
    munmap(shared, WINDOW_SIZE);
    return static_cast<double>(count) / took.count();
}
