// What --record and --trace write, and outputs that fail while the board
// serves on.
#include "tests/boardsim/boardsim_run.h"
#include "tests/support/case_name.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace boardtools;

namespace {

namespace fs = std::filesystem;

TEST(boardsim_record, holds_exactly_the_bytes_put_and_appends) {
    temp_dir dir;
    const std::string bytes = all_byte_values(4);
    for (int run = 0; run < 2; ++run) {
        const run_result result = serve_bytes({"--record", dir.file("r.bin")}, bytes);
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "");
    }
    EXPECT_EQ(read_file(dir.file("r.bin")), bytes + bytes);
}

// The trace on a pipe whose reader goes away: the trace stops, and the
// record, the picture and the status are as if it had been read.
TEST(boardsim_trace, into_a_pipe_that_nobody_reads_any_more_stops_and_the_run_goes_on) {
    temp_dir dir;
    temp_dir runtime;
    const std::string first = "LUT 9 1,2,3\n";
    const std::string go = dir.file("go");
    output_pipe err;
    started_boardsim run(
        dir,
        {"--trace", "--record", dir.file("record"), "--png", dir.file("board.png"), "--", "sh",
         "-c", "\"$0\" \"$1\" && while [ ! -e \"$3\" ]; do sleep 0.01; done && \"$0\" \"$2\"",
         RING_WRITER, hex(first), hex(TWO_ROWS + "DI 1\n"), go},
        [&] {
            setenv("XDG_RUNTIME_DIR", runtime.path.c_str(), 1);
            err.as_stderr()();
        });
    EXPECT_EQ(err.read_line().rfind("boardsim: serving window ", 0), 0u);
    EXPECT_EQ(err.read_line().rfind("boardsim: text \"LUT 9 1,2,3\"", 0), 0u);
    err.stop_reading();
    write_file(go, "");
    EXPECT_EQ(run.wait_for_exit(), 0);
    EXPECT_EQ(read_file(dir.file("record")), first + TWO_ROWS + "DI 1\n");
    expect_two_rows(dir.file("board.png"));
    EXPECT_TRUE(fs::is_empty(runtime.path)) << "the private window is left behind";
}

// Serving alone, a record that fails is told once, the board answers on, and
// the status at the end is 1.
TEST(boardsim_record, that_fails_while_serving_alone_is_told_once_and_fails_the_run) {
    temp_dir dir;
    const std::string window = dir.file("window");
    started_boardsim run(dir, {"--window", window, "--record", "/dev/full"},
                         [] { setsid(); }); // no terminal, so its start line offers kill alone
    pc_side pc(window);
    ASSERT_TRUE(pc.reached());
    const std::string expected = "boardsim: serving window " + window + "; stop with kill " +
                                 std::to_string(run.pid) +
                                 "\nboardsim: record /dev/full: No space left on device\n";
    pc.put("ST\n");
    EXPECT_EQ(pc.out_line().rfind("ST mode=text ", 0), 0u);
    // Gone quiet, the board writes out what it recorded.
    EXPECT_TRUE(run.until_err_is(expected));
    pc.put("ST\n");
    EXPECT_EQ(pc.out_line().rfind("ST mode=text ", 0), 0u);
    kill(run.pid, SIGTERM);
    EXPECT_EQ(run.wait_for_exit(), 1);
    EXPECT_EQ(run.err(), expected);
}

struct failing_output {
    const char* what;
    std::vector<std::string> (*options)(const temp_dir& dir);
    std::string (*before)(const temp_dir& dir); // the command's shell words before its puts
    std::string (*message)(const temp_dir& dir);
    bool picture_kept;
};

void PrintTo(const failing_output& f, std::ostream* os) {
    *os << f.what;
}

struct failing_output_test : ::testing::TestWithParam<failing_output> {};

// More than a record buffer's worth of bytes, then a picture and "DI 1": the
// failed output is told once, the board goes on serving without it, and the
// status says so unless the command's own status already fails.
TEST_P(failing_output_test, is_told_once_and_the_board_serves_on) {
    const std::string flood = "CX\n" + std::string(70000, 'r') + "CA\n";
    const std::string bytes = hex(flood + TWO_ROWS + "DI 1\n");
    for (const int command_status : {0, 3}) {
        temp_dir dir;
        std::vector<std::string> args = GetParam().options(dir);
        args.insert(args.end(), {"--", "sh", "-c",
                                 GetParam().before(dir) + " && \"$0\" \"$@\"; exit " +
                                     std::to_string(command_status),
                                 RING_WRITER});
        // One argument of the flood would pass the system's limit for one.
        for (std::size_t at = 0; at < bytes.size(); at += 65536)
            args.push_back(bytes.substr(at, 65536));
        const run_result result = boardsim(args);
        EXPECT_EQ(result.status, command_status == 0 ? 1 : command_status);
        EXPECT_EQ(result.err, GetParam().message(dir));
        if (GetParam().picture_kept)
            expect_two_rows(dir.file("shown.png"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    outputs, failing_output_test,
    ::testing::Values(
        failing_output{"a record on a full device",
                       [](const temp_dir& dir) {
                           return std::vector<std::string>{"--record", "/dev/full", "--png",
                                                           dir.file("shown.png")};
                       },
                       [](const temp_dir&) { return std::string("true"); },
                       [](const temp_dir&) {
                           return std::string(
                               "boardsim: record /dev/full: No space left on device\n");
                       },
                       true},
        failing_output{"a picture whose folder went away",
                       [](const temp_dir& dir) {
                           fs::create_directory(dir.file("gone"));
                           return std::vector<std::string>{"--png", dir.file("gone/board.png")};
                       },
                       [](const temp_dir& dir) { return "rmdir '" + dir.file("gone") + "'"; },
                       [](const temp_dir& dir) {
                           return "boardsim: png " + dir.file("gone/board.png") +
                                  ": No such file or directory\n";
                       },
                       false}),
    by_what{});

} // namespace
