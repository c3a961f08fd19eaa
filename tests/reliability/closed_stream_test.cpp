// Programs started with a standard descriptor closed: what they open next
// must not take its place, so a picture is never read as keys and a record
// never receives the trace. And a standard output that takes nothing.
#include "ground/window_layout.h"
#include "platform/linux/doorbell.h"
#include "tests/support/board_run.h"
#include "tests/support/process.h"
#include "tests/support/spawned.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void null_input() {
    dup2(open("/dev/null", O_RDONLY), STDIN_FILENO);
}

// The picture's rows hold 3, Ctrl-C as a key: read as keys they would end the rows early.
TEST(closed_stream, bmpload_without_standard_input_sends_what_it_sends_with_dev_null) {
    temp_dir dir;
    write_file(dir.file("picture.bmp"), bmp_bytes(small_picture()));
    const std::string expected = board_traffic(small_picture().palette, small_picture_packets());
    for (const char* redirect : {"<&-", "</dev/null"}) {
        const std::string record = dir.file("record.bin");
        std::remove(record.c_str());
        spawned run({stage_bin("boardsim"), "--record", record, "--", "/bin/sh", "-c",
                     std::string("exec \"$0\" \"$1\" ") + redirect, stage_bin("bmpload"),
                     dir.file("picture.bmp")},
                    null_input);
        EXPECT_EQ(run.wait_for_exit(), 0) << redirect;
        EXPECT_TRUE(read_file(record) == expected) << redirect;
    }
}

TEST(closed_stream, boardsim_without_an_error_stream_records_only_command_bytes) {
    temp_dir dir;
    write_file(dir.file("picture.bmp"), bmp_bytes(small_picture()));
    const std::string record = dir.file("record.bin");
    spawned run({stage_bin("boardsim"), "--record", record, "--trace", "--", stage_bin("bmpload"),
                 dir.file("picture.bmp")},
                [] {
                    null_input();
                    close(STDERR_FILENO);
                });
    EXPECT_EQ(run.wait_for_exit(), 0);
    EXPECT_TRUE(read_file(record) ==
                board_traffic(small_picture().palette, small_picture_packets()));
}

struct unwritable_case {
    const char* program;
    std::string input;
    std::string last_sent; // what the board still receives last
};

// The echo is the only record of the board's answers: one it cannot write
// is told in one line and status 1, once the board has been left as it
// should be. The window holds an answer from an earlier run, which the
// first send shows.
TEST(unwritable_output, is_told_after_the_closing_commands_with_status_1) {
    const unwritable_case cases[] = {{"bmpload", "", "CA\nDI 1\n"},
                                     {"boardcmd", "DI 1\n", "DI 1\n"}};
    for (const unwritable_case& c : cases) {
        temp_dir dir;
        write_file(dir.file("picture.bmp"), bmp_bytes(small_picture()));
        std::string memory(boardtools::WINDOW_FILE_SIZE, '\0');
        const std::string answer = "ready\n";
        memory.replace(boardtools::OUT_RING, answer.size(), answer);
        memory[boardtools::OUT_HEAD] = static_cast<char>(answer.size());
        const std::string window = dir.file("window");
        write_file(window, memory);
        chmod(window.c_str(), 0600);
        std::vector<std::string> argv = {
            stage_bin("boardsim"), "--window", window, "--record", dir.file("record.bin"), "--",
            stage_bin(c.program)};
        if (std::string(c.program) == "bmpload")
            argv.push_back(dir.file("picture.bmp"));
        const std::string err = dir.file("err");
        int input[2];
        ASSERT_EQ(pipe2(input, O_CLOEXEC), 0);
        spawned run(argv, [&] {
            dup2(input[0], STDIN_FILENO);
            dup2(open("/dev/full", O_WRONLY), STDOUT_FILENO);
            dup2(open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), STDERR_FILENO);
        });
        close(input[0]);
        ASSERT_EQ(write(input[1], c.input.data(), c.input.size()),
                  static_cast<ssize_t>(c.input.size()));
        close(input[1]);
        EXPECT_EQ(run.wait_for_exit(), 1) << c.program;
        EXPECT_EQ(read_file(err), std::string(c.program) + ": cannot write standard output: " +
                                      std::strerror(ENOSPC) + "\n");
        const std::string record = read_file(dir.file("record.bin"));
        EXPECT_EQ(record.substr(record.size() - std::min(record.size(), c.last_sent.size())),
                  c.last_sent)
            << c.program;
    }
}

} // namespace
