// Programs started with a standard descriptor closed: what they open next
// must not take its place, so a picture is never read as keys and a record
// never receives the trace.
#include "tests/bmpload/board_run.h"
#include "tests/support/process.h"
#include "tests/support/spawned.h"

#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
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

} // namespace
