// Keys and lines from a standard input that is not as a program expects it:
// a terminal that someone else left non-blocking (O_NONBLOCK on its open
// file, shared with the shell) has no key yet rather than none at all, and
// is waited on as any terminal; one that cannot be read at all is told.
#include "tests/reliability/row_picture.h"
#include "tests/reliability/test_board.h"
#include "tests/support/board_run.h"
#include "tests/support/process.h"
#include "tests/support/spawned.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/syscall.h>
#include <unistd.h>
#include <utmp.h>

using namespace boardtools;

namespace {

// True while process waits for input with no end to the wait: in a read of
// its standard input, or in a poll without a timeout (a non-blocking input
// waited on), not in the short poll that tells a lone Esc from a sequence.
bool waiting_for_input(pid_t process) {
    std::istringstream call(read_file("/proc/" + std::to_string(process) + "/syscall"));
    long number = -1;
    std::string first, second, third, fourth;
    call >> number >> first >> second >> third >> fourth;
    if (number == SYS_poll) // a timeout of -1, as an int
        return third == "0xffffffff" || third == "0xffffffffffffffff";
    if (number == SYS_ppoll)
        return third == "0x0";
    return reading_keys(process);
}

// Waits until program waits for input, board reading on meanwhile; false
// when the program ended first.
bool waits_for_input(spawned& program, test_board& board) {
    int status = -1;
    const bool settled = eventually([&] {
        board.receive();
        status = program.exit_status_now();
        return status != -1 || waiting_for_input(program.pid);
    });
    return settled && status == -1;
}

// A terminal whose open file is non-blocking, as the program's standard streams.
void on_non_blocking(const terminal& term, const std::string& window) {
    close(term.master);
    login_tty(term.slave);
    setenv("BOARD_WINDOW", window.c_str(), 1);
}

void make_non_blocking(const terminal& term) {
    fcntl(term.slave, F_SETFL, fcntl(term.slave, F_GETFL) | O_NONBLOCK);
}

// Esc ends the rows on such a terminal, and the final wait still waits.
TEST(non_blocking_terminal, bmpload_takes_esc_in_the_rows_and_waits_for_the_final_key) {
    test_board board;
    write_file(board.dir.file("picture.bmp"), bmp_bytes(row_picture()));
    const terminal term;
    make_non_blocking(term);
    spawned bmpload({stage_bin("bmpload"), board.dir.file("picture.bmp")},
                    [&] { on_non_blocking(term, board.path); });
    ASSERT_TRUE(board.receive_until(before_rows().size() + ROW_PACKET_SIZE));
    ASSERT_TRUE(eventually([&] { return board.ring_full() && term.in_key_mode(); }));
    ASSERT_EQ(write(term.master, "\x1b", 1), 1);
    ASSERT_TRUE(waits_for_input(bmpload, board)) << "bmpload ended without its final key";
    board.receive();
    EXPECT_LT(board.received.size(), before_rows().size() + rows().size());
    ASSERT_EQ(write(term.master, "q", 1), 1);
    EXPECT_EQ(bmpload.wait_for_exit(), 0);
    EXPECT_TRUE(ends_between_packets(board.received)) << board.received.size();
    EXPECT_EQ(board.unread(), "CA\nDI 1\n");
}

TEST(non_blocking_terminal, boardcmd_waits_for_its_lines) {
    test_board board;
    const terminal term;
    make_non_blocking(term);
    spawned boardcmd({stage_bin("boardcmd")}, [&] { on_non_blocking(term, board.path); });
    ASSERT_TRUE(waits_for_input(boardcmd, board)) << "boardcmd ended without a line";
    ASSERT_EQ(write(term.master, "DI 1\n!\n", 7), 7);
    EXPECT_EQ(boardcmd.wait_for_exit(), 0);
    EXPECT_EQ(board.unread(), "DI 1\n");
}

// A standard input that cannot be read at all (a folder) ends the final wait
// as its end would, and is told once the board is put back.
TEST(unreadable_keys, are_told_after_the_closing_commands_with_status_1) {
    test_board board;
    const bmp_fixture picture = rowless_picture();
    write_file(board.dir.file("empty.bmp"), bmp_bytes(picture));
    const std::string err = board.dir.file("err");
    spawned bmpload({stage_bin("bmpload"), board.dir.file("empty.bmp")}, [&] {
        dup2(open(board.dir.path.c_str(), O_RDONLY | O_DIRECTORY), STDIN_FILENO);
        dup2(open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), STDERR_FILENO);
        setenv("BOARD_WINDOW", board.path.c_str(), 1);
    });
    const std::string sent = lut_commands(picture.palette) + "DI 0\nCX\nCA\nDI 1\n";
    ASSERT_TRUE(board.receive_until(sent.size()));
    EXPECT_EQ(bmpload.wait_for_exit(), 1);
    EXPECT_TRUE(board.received == sent);
    EXPECT_EQ(read_file(err), "bmpload: cannot read standard input: Is a directory\n");
}

} // namespace
