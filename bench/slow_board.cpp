#include "bench/slow_board.h"

#include "bench/programs.h"
#include "bench/transfer.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace boardtools {

namespace {

using clock_type = std::chrono::steady_clock;

constexpr const char* SERVING = "boardsim: serving window";
// Only a hang guard: a boardsim that has not started serving by then is broken.
constexpr auto START_GIVE_UP = std::chrono::seconds(5);
constexpr auto START_POLL = std::chrono::milliseconds(5);

std::string file_text(const std::string& path) {
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

bool serving(const std::string& err) {
    for (const auto give_up = clock_type::now() + START_GIVE_UP; clock_type::now() < give_up;) {
        if (file_text(err).find(SERVING) != std::string::npos)
            return true;
        std::this_thread::sleep_for(START_POLL);
    }
    return false;
}

// The PC program's wall time, run time and times on a processor: they are
// read while it is a zombie, before it is reaped, and boardsim's at the same
// moment.
struct pc_run {
    bool ok = false;
    double wall = 0;
    scheduled pc;
    scheduled board;
};

pc_run run_pc_program(const std::vector<std::string>& argv, const std::string& window,
                      const std::string& input, pid_t board) {
    pc_run run;
    const scheduled board_before = scheduled_of(board);
    const auto start = clock_type::now();
    const pid_t pc = start_program(argv, "/dev/null", {"BOARD_WINDOW=" + window}, input);
    siginfo_t ended{};
    if (pc <= 0 || waitid(P_PID, static_cast<id_t>(pc), &ended, WEXITED | WNOWAIT) != 0)
        return run;
    run.wall = std::chrono::duration<double>(clock_type::now() - start).count();
    run.pc = scheduled_of(pc);
    const scheduled board_after = scheduled_of(board);
    run.board = {board_after.seconds - board_before.seconds,
                 board_after.times - board_before.times};
    int status = 0;
    run.ok = waitpid(pc, &status, 0) == pc && WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
             run.pc.seconds >= 0 && board_before.seconds >= 0 && board_after.seconds >= 0 &&
             run.wall > 0;
    return run;
}

} // namespace

slow_board_programs programs_of_this_build() {
    return {BMPLOAD_PATH, BOARDCMD_PATH, BOARDSIM_PATH};
}

slow_board_programs programs_in(const std::string& folder) {
    return {folder + "/bmpload", folder + "/boardcmd", folder + "/boardsim"};
}

slow_board_figures run_slow_load(const slow_board_programs& programs, pc_program pc,
                                 std::uint64_t rate, const std::string& input,
                                 const std::string& scratch, const cpu_pair& pair) {
    const std::string window = scratch + "/slow-window";
    const std::string err = scratch + "/slow-boardsim-err";
    // Neither is left from the last load: the window is the board's to make,
    // and the error stream tells when it serves.
    unlink(window.c_str());
    unlink(err.c_str());
    const pid_t board =
        start_program({RUN_ON_CPU_PATH, std::to_string(pair.board), programs.boardsim, "--window",
                       window, "--rate", std::to_string(rate), "--stats"},
                      err);
    slow_board_figures figures;
    if (board <= 0)
        return figures;
    pc_run run;
    if (serving(err)) {
        std::vector<std::string> argv = {RUN_ON_CPU_PATH, std::to_string(pair.pc)};
        if (pc == pc_program::bmpload)
            argv.insert(argv.end(), {programs.bmpload, input});
        else
            argv.push_back(programs.boardcmd);
        run = run_pc_program(argv, window, pc == pc_program::boardcmd ? input : "", board);
    }
    stop_program(board);
    const transfer_figures traffic = read_stats_line(file_text(err));
    figures.ok = run.ok && traffic.ok && traffic.bytes > 0 && traffic.seconds > 0;
    if (!figures.ok)
        return figures;
    figures.pc_share = run.pc.seconds / run.wall;
    figures.board_share = run.board.seconds / run.wall;
    figures.pc_wakes = static_cast<double>(run.pc.times) / run.wall;
    figures.board_wakes = static_cast<double>(run.board.times) / run.wall;
    figures.pace = run.wall / (static_cast<double>(traffic.bytes) / static_cast<double>(rate));
    figures.starved_share = traffic.starved_seconds / traffic.seconds;
    figures.seconds = run.wall;
    figures.bytes = traffic.bytes;
    return figures;
}

} // namespace boardtools
