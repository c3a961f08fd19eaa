#include "bench/peak_memory.h"

#include "bench/programs.h"
#include "platform/linux/window_map.h"
#include "platform/reason.h"

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace boardtools {

namespace {

constexpr long BYTES_PER_MAXRSS_UNIT = 1024; // ru_maxrss counts kilobytes
constexpr std::chrono::seconds SERVE_GIVE_UP{10};

// bmpload never makes a window: it must be there before boardsim has started.
bool make_window(const std::string& path) {
    const result<void> made = make_window_file(path);
    if (!made)
        std::fprintf(stderr, "bench: window %s: %s\n", path.c_str(), reason_text(made.error()));
    return static_cast<bool>(made);
}

// bmpload gives up on a window that no board serves: boardsim must hold its
// side first. False when it has not within a few seconds.
bool wait_until_served(const std::string& path) {
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    const auto until = std::chrono::steady_clock::now() + SERVE_GIVE_UP;
    bool served = false;
    while (!(served = window_side_held(fd, 0, window_side::board)) &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    close(fd);
    return served;
}

} // namespace

std::vector<long> bmpload_peak_memory(const std::vector<std::string>& pictures,
                                      const std::string& window, const cpu_pair& pair) {
    std::vector<long> peaks(pictures.size(), 0);
    if (!make_window(window))
        return peaks;
    const pid_t board = start_program(
        {RUN_ON_CPU_PATH, std::to_string(pair.board), BOARDSIM_PATH, "--window", window});
    if (!wait_until_served(window)) {
        stop_program(board);
        return peaks;
    }
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const program_run run =
            run_program({CHILD_USAGE_PATH, BMPLOAD_PATH, pictures[i]}, {"BOARD_WINDOW=" + window});
        const std::size_t line = run.err.rfind("child_usage: maxrss=");
        long kilobytes = 0;
        if (run.status == 0 && line != std::string::npos &&
            std::sscanf(run.err.c_str() + line, "child_usage: maxrss=%ld", &kilobytes) == 1)
            peaks[i] = kilobytes * BYTES_PER_MAXRSS_UNIT;
    }
    stop_program(board);
    return peaks;
}

} // namespace boardtools
