// bmpload waiting for room on a window file that has a room bell: asleep on
// the bell when its board rings it, napping when the board knows nothing of
// it (an emulator from before the bell), and finishing its load either way.
#include "ground/window_layout.h"
#include "link/ring.h"
#include "platform/linux/board_generation.h"
#include "platform/linux/room_bell.h"
#include "tests/reliability/row_picture.h"
#include "tests/reliability/test_board.h"
#include "tests/support/board_run.h"
#include "tests/support/process.h"
#include "tests/support/spawned.h"

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

using namespace boardtools;

namespace {

// A board that reads this seldom keeps bmpload waiting most of the time.
constexpr std::chrono::milliseconds READ_EVERY{20};
// Only a hang guard: the picture takes about half a second.
constexpr auto GIVE_UP = std::chrono::seconds(30);

// A window file with a room bell, served by the test: a board that has
// counted itself in, as an emulator does, and rings the bell or not.
struct bell_board {
    temp_dir dir;
    std::string path = dir.file("window");
    int lock = -1;
    volatile std::uint8_t* base = nullptr;

    explicit bell_board(bool rings) {
        write_file(path, std::string(WINDOW_FILE_SIZE, '\0'));
        chmod(path.c_str(), 0600);
        lock = hold_board_lock(path);
        void* mapped = mmap(nullptr, WINDOW_FILE_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED, lock, 0);
        if (mapped == MAP_FAILED)
            throw std::runtime_error("cannot map the window");
        base = static_cast<volatile std::uint8_t*>(mapped);
        board_generation(base).store(1);
        if (rings)
            room_bell(base).announce();
    }
    ~bell_board() {
        munmap(const_cast<std::uint8_t*>(base), WINDOW_FILE_SIZE);
        close(lock);
    }
    bell_board(const bell_board&) = delete;
    bell_board& operator=(const bell_board&) = delete;

    bool ring_full() const {
        return static_cast<std::uint8_t>(base[CMD_HEAD] + 1) == base[CMD_TAIL];
    }
};

// What process sleeps in: "bell" on a room bell (a futex at its offset in
// a mapping, which starts on a page), "nap" in a timed sleep, "" otherwise.
std::string asleep_in(pid_t process) {
    std::istringstream call(read_file("/proc/" + std::to_string(process) + "/syscall"));
    long number = -1;
    std::string address;
    call >> number >> address;
    char bell_end[8];
    std::snprintf(bell_end, sizeof bell_end, "%x", ROOM_BELL_OFFSET);
    if (number == SYS_futex && address.size() > 3 &&
        address.compare(address.size() - 3, 3, bell_end) == 0)
        return "bell";
    if (number == SYS_clock_nanosleep || number == SYS_nanosleep)
        return "nap";
    return "";
}

TEST(room_bell, bmpload_sleeps_on_the_bell_of_a_board_that_rings_it_and_naps_otherwise) {
    for (const bool rings : {true, false}) {
        bell_board board(rings);
        write_file(board.dir.file("picture.bmp"), bmp_bytes(row_picture()));
        spawned bmpload({stage_bin("bmpload"), board.dir.file("picture.bmp")}, [&] {
            const int none = open("/dev/null", O_RDWR);
            dup2(none, STDIN_FILENO);
            dup2(none, STDOUT_FILENO);
            setenv("BOARD_WINDOW", board.path.c_str(), 1);
        });
        command_reader commands{window_bytes(board.base)};
        const room_bell bell(board.base);
        std::string received;
        std::set<std::string> sleeps;
        const auto give_up = std::chrono::steady_clock::now() + GIVE_UP;
        int status = -1;
        while (status == -1 && std::chrono::steady_clock::now() < give_up) {
            std::this_thread::sleep_for(READ_EVERY);
            if (board.ring_full())
                sleeps.insert(asleep_in(bmpload.pid));
            status = bmpload.exit_status_now();
            std::uint8_t bytes[RING_SIZE];
            const std::size_t count = commands.unread();
            commands.take(bytes, count);
            received.append(reinterpret_cast<const char*>(bytes), count);
            if (rings)
                bell.tell_room(commands.room());
        }
        EXPECT_EQ(status, 0) << rings;
        EXPECT_TRUE(received == before_rows() + rows() + "CA\nDI 1\n")
            << rings << ": " << received.size() << " bytes";
        EXPECT_EQ(sleeps.count("bell"), rings ? 1u : 0u) << rings;
        EXPECT_EQ(sleeps.count("nap"), rings ? 0u : 1u) << rings;
    }
}

} // namespace
