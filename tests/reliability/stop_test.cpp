// A stop signal during the palette takes effect between two commands, and
// during the rows between two row packets, so the board is never left inside
// one: the next load's first command is read whole, and "CA\n" sent next
// brings a board in binary mode back to text mode. A second signal ends
// bmpload at once, for a board that no longer reads.
#include "platform/linux/signal_scope.h"
#include "tests/reliability/row_picture.h"
#include "tests/reliability/test_board.h"
#include "tests/support/process.h"
#include "tests/support/spawned.h"

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

using namespace boardtools;

namespace {

// The command of a boardsim run, once it has started it.
pid_t command_of(pid_t boardsim) {
    const std::string self = std::to_string(boardsim);
    std::istringstream children(read_file("/proc/" + self + "/task/" + self + "/children"));
    pid_t child = -1;
    children >> child;
    return child;
}

// Loads row_picture() under a boardsim that reads 3000 bytes a second, with
// no key ever coming on bmpload's standard input (a load that ends its rows
// first waits for one); own_group puts boardsim at the head of a process
// group of its own, as timeout(1) does. stop(boardsim, window) sends the
// signal and waits for the end. Returns the bytes the board read.
using stop_step = std::function<void(spawned& boardsim, const std::string& window)>;
std::string slow_load_stopped(bool own_group, const stop_step& stop) {
    temp_dir dir;
    write_file(dir.file("picture.bmp"), bmp_bytes(row_picture()));
    const std::string window = dir.file("window");
    const std::string record = dir.file("record.bin");
    int keys[2];
    if (pipe2(keys, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "no pipe for the keys";
        return "";
    }
    {
        spawned boardsim({stage_bin("boardsim"), "--window", window, "--rate", "3000", "--record",
                          record, "--", stage_bin("bmpload"), dir.file("picture.bmp")},
                         [&] {
                             if (own_group)
                                 setpgid(0, 0);
                             dup2(keys[0], 0);
                         });
        stop(boardsim, window);
    }
    close(keys[0]);
    close(keys[1]);
    return read_file(record);
}

struct load_phase {
    const char* name;
    bool (*reached)(const std::string& window);
    bool in_rows; // the record goes past the switch to the rows
};

const load_phase PHASES[] = {
    {"palette",
     [](const std::string& window) { return file_ring_full(window) && !rows_begun(window); },
     false},
    {"rows", rows_begun, true},
};

void PrintTo(const load_phase& p, std::ostream* os) {
    *os << p.name;
}

struct stop_signal : ::testing::TestWithParam<load_phase> {};

// The board reads slowly: the signal lands while bmpload waits for room in
// the middle of a command or a packet, or, less often, between two.
TEST_P(stop_signal, leaves_the_board_between_commands) {
    const std::string recorded =
        slow_load_stopped(false, [this](spawned& boardsim, const std::string& window) {
            ASSERT_TRUE(eventually([&] { return GetParam().reached(window); }));
            kill(command_of(boardsim.pid), SIGINT);
            EXPECT_EQ(boardsim.wait_for_exit(), 128 + SIGINT);
        });
    EXPECT_EQ(recorded.size() > before_rows().size(), GetParam().in_rows) << recorded.size();
    EXPECT_TRUE(ends_between_commands(recorded)) << recorded.size() << " bytes recorded";
}

INSTANTIATE_TEST_SUITE_P(during, stop_signal, ::testing::ValuesIn(PHASES),
                         [](const ::testing::TestParamInfo<load_phase>& info) {
                             return std::string(info.param.name);
                         });

// How a SIGTERM reaches bmpload under a boardsim that leads a process group
// of its own, as under timeout(1): passed on by boardsim, straight from the
// group, or both at once, as timeout sends it. Each is one signal.
struct group_signal {
    const char* name;
    bool to_boardsim;
    bool to_group;
};

void PrintTo(const group_signal& way, std::ostream* os) {
    *os << way.name;
}

struct group_signal_test : ::testing::TestWithParam<group_signal> {};

TEST_P(group_signal_test, counts_once_and_leaves_the_board_between_packets) {
    const std::string recorded =
        slow_load_stopped(true, [this](spawned& boardsim, const std::string& window) {
            ASSERT_TRUE(eventually([&] { return rows_begun(window); }));
            if (GetParam().to_boardsim)
                kill(boardsim.pid, SIGTERM);
            if (GetParam().to_group)
                kill(-boardsim.pid, SIGTERM);
            EXPECT_EQ(boardsim.wait_for_exit(), 128 + SIGTERM);
        });
    EXPECT_GT(recorded.size(), before_rows().size());
    EXPECT_TRUE(ends_between_packets(recorded)) << recorded.size() << " bytes recorded";
}

INSTANTIATE_TEST_SUITE_P(ways, group_signal_test,
                         ::testing::Values(group_signal{"to_boardsim", true, false},
                                           group_signal{"to_the_group", false, true},
                                           group_signal{"to_both", true, true}),
                         [](const ::testing::TestParamInfo<group_signal>& info) {
                             return std::string(info.param.name);
                         });

// Under timeout(1) boardsim gets the signal twice and passes both copies on,
// and the one from the group is lost when it lands while the first copy is
// still pending: two copies and nothing straight are still one signal.
TEST(passed_on_signal, counts_once_however_many_copies_come) {
    test_board board;
    write_file(board.dir.file("picture.bmp"), bmp_bytes(row_picture()));
    spawned bmpload({stage_bin("bmpload"), board.dir.file("picture.bmp")}, [&] {
        const int none = open("/dev/null", O_RDWR);
        dup2(none, 0);
        setenv("BOARD_WINDOW", board.path.c_str(), 1);
    });
    ASSERT_TRUE(board.receive_until(before_rows().size() + ROW_PACKET_SIZE / 2));
    ASSERT_TRUE(eventually([&] { return board.ring_full(); }));
    for (int copy = 0; copy < 2; ++copy) {
        sigqueue(bmpload.pid, SIGTERM, sigval{PASSED_ON_STOP});
        ASSERT_TRUE(eventually([&] { return signals_handled(bmpload.pid); }));
    }
    EXPECT_EQ(bmpload.exit_status_now(), -1) << "the copies must wait for the packet";
    int status = -1;
    ASSERT_TRUE(eventually([&] {
        board.receive();
        status = bmpload.exit_status_now();
        return status != -1;
    }));
    EXPECT_EQ(status, 128 + SIGTERM);
    board.receive();
    EXPECT_TRUE(ends_between_packets(board.received)) << board.received.size() << " bytes read";
}

struct second_signal_test : ::testing::TestWithParam<int> {};

TEST_P(second_signal_test, while_a_packet_waits_on_a_stalled_board_ends_bmpload_at_once) {
    test_board board;
    write_file(board.dir.file("picture.bmp"), bmp_bytes(row_picture()));
    const terminal term;
    const termios found = term.mode();
    {
        spawned bmpload({stage_bin("bmpload"), board.dir.file("picture.bmp")}, [&] {
            close(term.master);
            login_tty(term.slave);
            setenv("BOARD_WINDOW", board.path.c_str(), 1);
        });
        // The board stops reading in the middle of a packet.
        ASSERT_TRUE(board.receive_until(before_rows().size() + ROW_PACKET_SIZE / 2));
        ASSERT_TRUE(eventually([&] { return board.ring_full(); }));
        ASSERT_TRUE(term.in_key_mode());
        kill(bmpload.pid, SIGINT);
        ASSERT_TRUE(eventually([&] { return signals_handled(bmpload.pid); }));
        EXPECT_EQ(bmpload.exit_status_now(), -1) << "the first signal must wait for the packet";
        kill(bmpload.pid, GetParam());
        EXPECT_EQ(bmpload.wait_for_exit(), 128 + GetParam());
    }
    const termios now = term.mode();
    EXPECT_EQ(now.c_lflag, found.c_lflag);
    EXPECT_EQ(now.c_iflag, found.c_iflag);
    const std::string sent = board.received + board.unread();
    const std::string traffic = before_rows() + rows();
    EXPECT_TRUE(sent == traffic.substr(0, sent.size()));
}

// The stall notice offers Ctrl-C: from then on one stop signal ends bmpload,
// and so does one that was held for the packet when the notice came.
TEST(stalled_wait, once_the_notice_is_out_one_stop_signal_ends_bmpload) {
    for (const bool sent_before_notice : {false, true}) {
        test_board board;
        write_file(board.dir.file("picture.bmp"), bmp_bytes(row_picture()));
        const std::string err = board.dir.file("err");
        spawned bmpload({stage_bin("bmpload"), board.dir.file("picture.bmp")}, [&] {
            const int none = open("/dev/null", O_RDWR);
            dup2(none, 0);
            dup2(open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), STDERR_FILENO);
            setenv("BOARD_WINDOW", board.path.c_str(), 1);
        });
        ASSERT_TRUE(board.receive_until(before_rows().size() + ROW_PACKET_SIZE / 2));
        ASSERT_TRUE(eventually([&] { return board.ring_full(); }));
        if (sent_before_notice)
            kill(bmpload.pid, SIGTERM);
        ASSERT_TRUE(eventually([&] { return !read_file(err).empty(); }));
        EXPECT_EQ(
            read_file(err),
            "bmpload: the board is not reading commands; still waiting (Ctrl-C to give up)\n");
        if (!sent_before_notice)
            kill(bmpload.pid, SIGTERM);
        EXPECT_EQ(bmpload.wait_for_exit(), 128 + SIGTERM) << sent_before_notice;
    }
}

INSTANTIATE_TEST_SUITE_P(signals, second_signal_test, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(sigabbrev_np(info.param));
                         });

} // namespace
