#include "bench/view_cost.h"

#include "bench/programs.h"

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace boardtools {

namespace {

constexpr int DISPLAY_FD = 3;
// Single loads on a busy host vary by a third either way; the median of a
// few taken in turn keeps one slow load from deciding a round.
constexpr int LOADS_PER_ROUND = 3;
constexpr auto SETTLE = std::chrono::milliseconds(1000);
constexpr auto IDLE_SPAN = std::chrono::seconds(3);
constexpr auto START_GIVE_UP = std::chrono::seconds(10);
constexpr const char* STATS_LINE = "boardsim: stats: bytes=%" SCNu64 " seconds=%lf";

// Xvfb on a free display number, which it reports on a pipe; DISPLAY then names it.
pid_t start_display() {
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        dup2(report[1], DISPLAY_FD);
        const int nothing = open("/dev/null", O_RDWR);
        dup2(nothing, STDERR_FILENO);
        execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten",
               "tcp", nullptr);
        _exit(127);
    }
    close(report[1]);
    std::string number;
    pollfd ready{report[0], POLLIN, 0};
    char c = 0;
    while (poll(&ready, 1, static_cast<int>(START_GIVE_UP.count() * 1000)) > 0 &&
           read(report[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(report[0]);
    if (number.empty()) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return -1;
    }
    setenv("DISPLAY", (":" + number).c_str(), 1);
    return pid;
}

// boardsim serving window alone on the board's processor, its error stream into err.
pid_t start_board(const std::string& window, bool view, const std::string& err,
                  const cpu_pair& pair) {
    std::vector<std::string> argv = {
        RUN_ON_CPU_PATH, std::to_string(pair.board), BOARDSIM_PATH, "--stats", "--window", window};
    if (view)
        argv.push_back("--view");
    return start_program(argv, err);
}

// One load through boardsim served alone: its rate, or 0 when it failed.
double transfer_rate(const std::string& picture, const std::string& scratch, bool view,
                     const cpu_pair& pair) {
    const std::string window = scratch + "/view-window";
    const std::string err = scratch + "/view-err";
    std::filesystem::remove(window);
    const pid_t board = start_board(window, view, err, pair);
    // The window file appears once boardsim serves it (after the view has opened).
    const auto until = std::chrono::steady_clock::now() + START_GIVE_UP;
    while (!std::filesystem::exists(window) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const program_run load =
        run_program({RUN_ON_CPU_PATH, std::to_string(pair.pc), BMPLOAD_PATH, picture},
                    {"BOARD_WINDOW=" + window});
    stop_program(board);
    std::ifstream stats(err);
    std::uint64_t bytes = 0;
    double seconds = 0;
    for (std::string line; std::getline(stats, line);)
        if (std::sscanf(line.c_str(), STATS_LINE, &bytes, &seconds) == 2)
            break;
    return load.status == 0 && seconds > 0 ? static_cast<double>(bytes) / seconds : 0;
}

// The view program that boardsim started, its only child; -1 when there is none.
pid_t view_of(pid_t board) {
    const std::string self = std::to_string(board);
    std::ifstream children("/proc/" + self + "/task/" + self + "/children");
    pid_t view = -1;
    children >> view;
    return view;
}

double median_of(std::vector<double> rates) {
    std::sort(rates.begin(), rates.end());
    return rates[rates.size() / 2];
}

} // namespace

view_cost measure_view_cost(const std::string& picture, const std::string& scratch,
                            const cpu_pair& pair, int rounds) {
    view_cost cost;
    const pid_t display = start_display();
    if (display < 0) {
        std::fputs("bench: Xvfb could not start (Debian: apt-get install xvfb)\n", stderr);
        return cost;
    }
    cost.ok = true;
    for (int round = 0; round < rounds && cost.ok; ++round) {
        std::vector<double> without;
        std::vector<double> with;
        for (int load = 0; load < LOADS_PER_ROUND && cost.ok; ++load) {
            without.push_back(transfer_rate(picture, scratch, false, pair));
            with.push_back(transfer_rate(picture, scratch, true, pair));
            cost.ok = without.back() > 0 && with.back() > 0;
        }
        cost.rates_without.push_back(median_of(without));
        cost.rates_with.push_back(median_of(with));
    }
    const pid_t board = start_board(scratch + "/idle-view-window", true, "/dev/null", pair);
    std::this_thread::sleep_for(SETTLE);
    const pid_t view = view_of(board);
    const double board_before = ran_seconds(board);
    const double view_before = ran_seconds(view);
    std::this_thread::sleep_for(IDLE_SPAN);
    const double board_after = ran_seconds(board);
    const double view_after = ran_seconds(view);
    stop_program(board);
    const double span = std::chrono::duration<double>(IDLE_SPAN).count();
    cost.view_share = (view_after - view_before) / span;
    cost.idle_core_share = (board_after - board_before) / span + cost.view_share;
    cost.ok = cost.ok && view > 0 && board_before >= 0 && board_after >= 0 && view_before >= 0 &&
              view_after >= 0;
    kill(display, SIGTERM);
    waitpid(display, nullptr, 0);
    return cost;
}

} // namespace boardtools
