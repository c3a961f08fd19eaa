#include "bench/ring_pump.h"

#include "link/ring.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <new>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace boardtools {

namespace {

using clock_type = std::chrono::steady_clock;

// What the board side reports back, on a page of its own so that it never
// shares a cache line with the window.
struct board_report {
    clock_type::time_point first_read;
    clock_type::time_point last_read;
    std::uint8_t sum; // keeps the slot reads from being dropped
};

// The board's side: the emulator's own reader, taking what the head shows
// in one pass. The clock is read at the edges only.
void read_like_the_board(const window_bytes& w, std::size_t count, board_report& report) {
    command_reader commands(w);
    std::uint8_t bytes[RING_SIZE];
    std::uint8_t sum = 0;
    while (commands.unread() == 0) {
    }
    report.first_read = clock_type::now();
    for (std::size_t read = 0; read < count;) {
        const std::size_t taken = std::min(commands.unread(), count - read);
        commands.take(bytes, taken);
        for (std::size_t i = 0; i < taken; ++i)
            sum += bytes[i];
        read += taken;
    }
    report.last_read = clock_type::now();
    report.sum = sum;
}

// The PC's side: bmpload's own put, the waiting one.
void put_like_bmpload(const window_bytes& w, std::size_t count) {
    pc_link link(w, put_policy::waiting, "ring_pump");
    for (std::size_t i = 0; i < count; ++i)
        link_put_byte(link, static_cast<std::uint8_t>(i * 131));
}

template <typename Side> pid_t start_side(int cpu, Side side) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (!pin_to_cpu(cpu))
            _exit(1);
        side();
        _exit(0);
    }
    return pid;
}

bool ended_well(pid_t pid) {
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

} // namespace

double ring_pump_bytes_per_second(std::size_t count, const cpu_pair& pair) {
    if (count == 0)
        return 0;
    void* window_memory =
        mmap(nullptr, WINDOW_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    void* report_memory = mmap(nullptr, sizeof(board_report), PROT_READ | PROT_WRITE,
                               MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    double rate = 0;
    if (window_memory != MAP_FAILED && report_memory != MAP_FAILED) {
        const window_bytes shared(static_cast<volatile std::uint8_t*>(window_memory));
        auto* report = new (report_memory) board_report{};
        const pid_t board =
            start_side(pair.board, [&] { read_like_the_board(shared, count, *report); });
        const pid_t pc = start_side(pair.pc, [&] { put_like_bmpload(shared, count); });
        const bool pc_well = ended_well(pc);
        // Without its bytes the board side would wait for them for ever.
        if (!pc_well && board > 0)
            kill(board, SIGKILL);
        const bool board_well = ended_well(board);
        const std::chrono::duration<double> took = report->last_read - report->first_read;
        if (pc_well && board_well && took.count() > 0)
            rate = static_cast<double>(count) / took.count();
    }
    if (report_memory != MAP_FAILED)
        munmap(report_memory, sizeof(board_report));
    if (window_memory != MAP_FAILED)
        munmap(window_memory, WINDOW_SIZE);
    return rate;
}

} // namespace boardtools
