#include "bench/peak_memory.h"

#include "bench/programs.h"
#include "platform/window_map.h"

#include <cstdio>

namespace boardtools {

namespace {

constexpr long BYTES_PER_MAXRSS_UNIT = 1024; // ru_maxrss counts kilobytes

// bmpload never makes a window: it must be there before boardsim has started.
bool make_window(const std::string& path) {
    const result<void> made = make_window_file(path);
    if (!made)
        std::fprintf(stderr, "bench: window %s: %s\n", path.c_str(), made.error().why);
    return static_cast<bool>(made);
}

} // namespace

std::vector<long> bmpload_peak_memory(const std::vector<std::string>& pictures,
                                      const std::string& window, const cpu_pair& pair) {
    std::vector<long> peaks(pictures.size(), 0);
    if (!make_window(window))
        return peaks;
    const pid_t board = start_program(
        {RUN_ON_CPU_PATH, std::to_string(pair.board), BOARDSIM_PATH, "--window", window});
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
