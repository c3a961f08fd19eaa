#include "bench/slow_board.h"

#include "bench/programs.h"
#include "bench/transfer.h"

#include <cstdio>

namespace boardtools {

namespace {

constexpr const char* USAGE_LINE = "child_usage: maxrss=%*d cpu=%lf wall=%lf";

// program: its path and arguments; input: the file it reads as standard
// input, or "" for none.
slow_board_figures run_against_slow_board(std::uint64_t rate,
                                          const std::vector<std::string>& program,
                                          const std::string& input, const cpu_pair& pair) {
    std::vector<std::string> argv = {RUN_ON_CPU_PATH,
                                     std::to_string(pair.board),
                                     BOARDSIM_PATH,
                                     "--rate",
                                     std::to_string(rate),
                                     "--stats",
                                     "--",
                                     RUN_ON_CPU_PATH,
                                     std::to_string(pair.pc),
                                     CHILD_USAGE_PATH};
    argv.insert(argv.end(), program.begin(), program.end());
    const program_run run = run_program(argv, {}, input);
    const transfer_figures traffic = read_stats_line(run.err);
    const std::size_t line = run.err.rfind("child_usage:");
    double cpu = 0;
    double wall = 0;
    slow_board_figures figures;
    figures.ok = run.status == 0 && traffic.ok && traffic.seconds > 0 &&
                 line != std::string::npos &&
                 std::sscanf(run.err.c_str() + line, USAGE_LINE, &cpu, &wall) == 2 && wall > 0;
    if (!figures.ok)
        return figures;
    figures.core_share = cpu / wall;
    figures.starved_share = traffic.starved_seconds / traffic.seconds;
    figures.seconds = traffic.seconds;
    return figures;
}

} // namespace

slow_board_figures run_bmpload_on_slow_board(std::uint64_t rate, const std::string& picture,
                                             const cpu_pair& pair) {
    return run_against_slow_board(rate, {BMPLOAD_PATH, picture}, "", pair);
}

slow_board_figures run_boardcmd_on_slow_board(std::uint64_t rate, const std::string& input,
                                              const cpu_pair& pair) {
    return run_against_slow_board(rate, {BOARDCMD_PATH}, input, pair);
}

} // namespace boardtools
