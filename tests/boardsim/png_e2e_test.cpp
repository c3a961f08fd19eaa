// The picture that --png writes: what it shows, when it is written, and what
// is left when it cannot be.
#include "tests/boardsim/boardsim_run.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/resource.h>

using namespace boardtools;

namespace {

namespace fs = std::filesystem;

TEST(boardsim_png, shows_what_the_packets_wrote_with_row_0_at_the_bottom) {
    temp_dir dir;
    const run_result result = serve_bytes({"--png", dir.file("board.png")}, TWO_ROWS + "DI 1\n");
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    expect_two_rows(dir.file("board.png"));
}

// Nothing loaded: nothing said unless tracing. A load without rows: its
// "DI 1" finds nothing to show, and that is said once, for the file may
// still hold an earlier picture.
TEST(boardsim_png, is_not_written_when_nothing_was_drawn_and_says_so_after_a_load) {
    temp_dir dir;
    const std::string png = dir.file("board.png");
    const run_result quiet = boardsim({"--png", png, "--", "true"});
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.err, "");
    const run_result no_rows =
        serve_bytes({"--png", png}, "LUT 1 1,1,1\nDI 0\nCX\nCA\nDI 1\nDI 1\n");
    EXPECT_EQ(no_rows.status, 0);
    EXPECT_EQ(no_rows.err, "boardsim: png " + png + ": nothing drawn, no picture written\n");
    const run_result traced = boardsim({"--trace", "--png", png, "--", "true"});
    EXPECT_EQ(traced.status, 0);
    EXPECT_NE(traced.err.find("boardsim: png " + png + ": nothing drawn"), std::string::npos)
        << traced.err;
    EXPECT_FALSE(fs::exists(png));
}

// Standard output would be left empty: that is said, load or not.
TEST(boardsim_png, to_standard_output_with_nothing_drawn_says_so) {
    const run_result result = boardsim({"--png", "-", "--", "true"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "boardsim: png -: nothing drawn, no picture written\n");
}

// A picture that the file system will not take whole leaves the earlier one
// as it was, and nothing beside it.
TEST(boardsim_png, that_cannot_be_written_whole_leaves_the_earlier_picture) {
    temp_dir dir;
    const std::string png = dir.file("board.png");
    ASSERT_EQ(serve_bytes({"--png", png}, TWO_ROWS + "DI 1\n").status, 0);
    constexpr rlim_t FILE_SIZE_LIMIT = 4096; // above the window's size, below the picture's
    started_boardsim run(dir, {"--png", png, "--", RING_WRITER, hex(noisy_rows(16))}, [&] {
        const rlimit small{FILE_SIZE_LIMIT, FILE_SIZE_LIMIT};
        setrlimit(RLIMIT_FSIZE, &small);
        signal(SIGXFSZ, SIG_IGN); // a write past the limit fails instead
    });
    EXPECT_EQ(run.wait_for_exit(), 1);
    EXPECT_EQ(run.err(), "boardsim: png " + png + ": File too large\n");
    expect_two_rows(png);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"board.png", "err"}));
}

// Standard output carries the picture alone: the command's output, the
// trace and the stats go to the error stream, and a "DI 1" writes nothing.
TEST(boardsim_png, to_standard_output_is_one_picture_at_exit) {
    temp_dir dir;
    const std::string command =
        "echo from the command; exec " RING_WRITER " " + hex(TWO_ROWS + "DI 1\n");
    const run_result result =
        boardsim({"--png", "-", "--trace", "--stats", "--", "sh", "-c", command});
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string signature = "\x89PNG\r\n\x1a\n";
    EXPECT_EQ(result.out.rfind(signature, 0), 0u);
    EXPECT_EQ(result.out.find(signature, 1), std::string::npos) << "more than one picture";
    write_file(dir.file("out.png"), result.out);
    expect_two_rows(dir.file("out.png"));
    for (const char* line : {"from the command\n", "boardsim: stats: ", "boardsim: png - 3x2\n"})
        EXPECT_NE(result.err.find(line), std::string::npos) << line << " in " << result.err;
}

TEST(boardsim_png, to_standard_output_is_refused_on_a_terminal) {
    int master = -1;
    int slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    temp_dir dir;
    started_boardsim run(dir, {"--png", "-", "--", "touch", dir.file("ran")},
                         [&] { dup2(slave, STDOUT_FILENO); });
    close(slave);
    EXPECT_EQ(run.wait_for_exit(), 2);
    close(master);
    EXPECT_EQ(run.err(),
              "boardsim: --png - needs standard output to be a file or a pipe, not a terminal\n"
              "usage: boardsim [OPTIONS] [-- COMMAND [ARGS...]]; boardsim --help tells more\n");
    EXPECT_FALSE(fs::exists(dir.file("ran")));
}

// A picture waits on a named pipe that takes nothing yet: the board reads
// and answers on meanwhile. The pipe gets the frame as it was at the "DI 1",
// then at exit the frame as the later rows left it, each the same bytes as
// a file of it holds.
TEST(boardsim_png, is_written_while_the_board_reads_on) {
    temp_dir dir;
    const std::string first = noisy_rows(16);
    const std::string more = "CX\n" + row_packet(16, 0, 1, "\x81\x01\x02") + "CA\n";
    ASSERT_EQ(serve_bytes({"--png", dir.file("first.png")}, first).status, 0);
    ASSERT_EQ(serve_bytes({"--png", dir.file("both.png")}, first + more).status, 0);
    const std::string fifo = dir.file("fifo");
    const held_reader reader(held_named_pipe(fifo));
    const std::string window = dir.file("window");
    started_boardsim run(dir, {"--window", window, "--png", fifo});
    pc_side pc(window);
    ASSERT_TRUE(pc.reached());
    pc.put(first + more + "ST\n");
    EXPECT_EQ(pc.out_line().rfind("ST mode=text display=on rows=17 ", 0), 0u);
    EXPECT_TRUE(eventually([&] { return waits_on_its_reader(run.pid); }));
    // Compared whole, not printed: a difference would fill the screen.
    EXPECT_TRUE(reader.read_picture() == read_file(dir.file("first.png")));
    kill(run.pid, SIGTERM);
    EXPECT_TRUE(reader.read_picture() == read_file(dir.file("both.png")));
    EXPECT_EQ(run.wait_for_exit(), 0);
}

// The new picture beside the file is named after it, shortened where the
// system's limit for a name would refuse it.
TEST(boardsim_png, with_a_name_near_the_systems_limit_is_written_whole) {
    temp_dir dir;
    const std::string png = dir.file(std::string(250, 'p'));
    const run_result result = serve_bytes({"--png", png}, TWO_ROWS + "DI 1\n");
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    expect_two_rows(png);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);
}

} // namespace
