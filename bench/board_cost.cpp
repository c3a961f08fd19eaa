#include "bench/board_cost.h"

#include "bench/programs.h"
#include "link/ring.h"
#include "platform/linux/memory_image.h"
#include "platform/linux/window_map.h"
#include "platform/reason.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>

namespace boardtools {

namespace {

using clock_type = std::chrono::steady_clock;

// boardsim naps longer the longer it has been quiet: its cost is measured
// once it has seen no byte for QUIET.
constexpr auto QUIET = std::chrono::seconds(5);
constexpr auto IDLE_SPAN = std::chrono::seconds(3);
constexpr int TRIALS = 3;
// The puts after each quiet spell's byte, all within the first second after traffic.
constexpr std::chrono::milliseconds SOON_AFTER[] = {
    std::chrono::milliseconds(200), std::chrono::milliseconds(500), std::chrono::milliseconds(800)};
// Only a hang guard: a boardsim that does not read within this is broken.
constexpr auto READ_GIVE_UP = std::chrono::seconds(2);
// An empty line: read and accepted with no answer, in text mode.
constexpr std::uint8_t PROBE_BYTE = '\n';
// The share of one core that pid ran for over IDLE_SPAN.
double idle_core_share(pid_t pid) {
    const double before = ran_seconds(pid);
    std::this_thread::sleep_for(IDLE_SPAN);
    const double after = ran_seconds(pid);
    if (before < 0 || after < 0)
        return -1;
    return (after - before) / std::chrono::duration<double>(IDLE_SPAN).count();
}

// Puts one byte with the PC's immediate put into the empty ring and waits
// for the board to take it; the seconds between, or negative when it was not taken.
double time_one_read(const window_bytes& w) {
    const command_writer commands(w, put_policy::immediate, "bench");
    const auto put = clock_type::now();
    commands.put(PROBE_BYTE);
    for (;;) {
        const auto now = clock_type::now();
        if (commands.unread() == 0)
            return std::chrono::duration<double>(now - put).count();
        if (now - put > READ_GIVE_UP)
            return -1;
    }
}

// A memory image that holds the window and no more, zero filled.
bool make_memory_image(const std::string& path) {
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    const bool made = fd >= 0 && ftruncate(fd, REAL_BOARD_ADDRESS + WINDOW_SIZE) == 0;
    if (fd >= 0)
        close(fd);
    return made;
}

// The PC's side of the window, made first.
result<mapped_window> reach_as_pc(const std::string& path, idle_window kind) {
    if (kind == idle_window::memory_image) {
        if (!make_memory_image(path))
            return failure{"memory image", errno};
        return map_memory_image(path, window_side::pc);
    }
    const result<void> made = make_window_file(path);
    return made ? map_window(path, window_side::pc) : result<mapped_window>(made.error());
}

} // namespace

board_cost measure_board_cost(const std::string& path, idle_window kind, const cpu_pair& pair) {
    board_cost cost;
    const result<mapped_window> reached = reach_as_pc(path, kind);
    if (!reached) {
        std::fprintf(stderr, "bench: window %s: %s\n", path.c_str(), reason_text(reached.error()));
        return cost;
    }
    const mapped_window mapped = reached.value();
    const window_bytes w(mapped.base, mapped.bell.publisher());
    const pid_t board =
        start_program({RUN_ON_CPU_PATH, std::to_string(pair.board), BOARDSIM_PATH,
                       kind == idle_window::memory_image ? "--memory" : "--window", path});
    cost.ok = board > 0;
    for (int trial = 0; trial < TRIALS && cost.ok; ++trial) {
        std::this_thread::sleep_for(QUIET);
        const double share = idle_core_share(board);
        const double quiet_delay = time_one_read(w);
        cost.idle_core_shares.push_back(share);
        cost.quiet_wake_delays.push_back(quiet_delay);
        cost.ok = share >= 0 && quiet_delay >= 0;
        for (const auto soon : SOON_AFTER) {
            std::this_thread::sleep_for(soon);
            const double delay = time_one_read(w);
            cost.busy_wake_delays.push_back(delay);
            cost.ok = cost.ok && delay >= 0;
        }
    }
    stop_program(board);
    return cost;
}

} // namespace boardtools
