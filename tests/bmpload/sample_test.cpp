// The committed demo picture is the one its maker makes.
#include "tests/support/process.h"

#include <gtest/gtest.h>

namespace {

TEST(sample_picture, committed_picture_is_what_make_sample_writes) {
    temp_dir dir;
    const run_result run = run_program({MAKE_SAMPLE, dir.file("sample.bmp")}, "");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string made = read_file(dir.file("sample.bmp"));
    EXPECT_EQ(made.size(), 1078u + 160 * 120);
    EXPECT_TRUE(made == read_file(std::string(SOURCE_DIR) + "/examples/sample.bmp"))
        << "examples/sample.bmp differs from what make_sample writes";
}

} // namespace
