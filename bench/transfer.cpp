#include "bench/transfer.h"

#include "bench/programs.h"

#include <cinttypes>
#include <cstdio>

namespace boardtools {

namespace {

constexpr const char* STATS_LINE = "boardsim: stats: bytes=%" SCNu64 " seconds=%lf starved=%lf";

} // namespace

transfer_figures read_stats_line(const std::string& err) {
    transfer_figures figures;
    const std::size_t line = err.rfind("boardsim: stats:");
    figures.ok =
        line != std::string::npos && std::sscanf(err.c_str() + line, STATS_LINE, &figures.bytes,
                                                 &figures.seconds, &figures.starved_seconds) == 3;
    return figures;
}

transfer_figures run_transfer(const std::string& picture_path, const cpu_pair& pair) {
    const program_run run =
        run_program({RUN_ON_CPU_PATH, std::to_string(pair.board), BOARDSIM_PATH, "--stats", "--",
                     RUN_ON_CPU_PATH, std::to_string(pair.pc), BMPLOAD_PATH, picture_path});
    transfer_figures figures = read_stats_line(run.err);
    figures.ok = figures.ok && run.status == 0;
    return figures;
}

} // namespace boardtools
