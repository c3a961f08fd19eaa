#include "bench/transfer.h"

#include "bench/programs.h"

#include <cinttypes>
#include <cstdio>

namespace boardtools {

namespace {

constexpr const char* STATS_LINE = "boardsim: stats: bytes=%" SCNu64 " seconds=%lf";

} // namespace

transfer_figures run_transfer(const std::string& picture_path, const cpu_pair& pair) {
    const program_run run =
        run_program({RUN_ON_CPU_PATH, std::to_string(pair.board), BOARDSIM_PATH, "--stats", "--",
                     RUN_ON_CPU_PATH, std::to_string(pair.pc), BMPLOAD_PATH, picture_path});
    transfer_figures figures;
    const std::size_t line = run.err.rfind("boardsim: stats:");
    figures.ok =
        run.status == 0 && line != std::string::npos &&
        std::sscanf(run.err.c_str() + line, STATS_LINE, &figures.bytes, &figures.seconds) == 2;
    return figures;
}

} // namespace boardtools
