// bmpload under the emulator, as a user runs it: boardsim --record --png -- bmpload.
#include "tests/support/board_run.h"
#include "tests/support/png_reader.h"
#include "tests/support/process.h"

#include <cstdio>
#include <gtest/gtest.h>

namespace {

struct board_run {
    run_result result;
    std::string record;
    std::string png_path;
};

// The keys are in a file that is standard input from the start, so they are
// all waiting before bmpload sends anything.
board_run run_under_board(const temp_dir& dir, const std::string& picture_path,
                          const std::string& keys, const std::vector<std::string>& extra = {}) {
    write_file(dir.file("keys"), keys);
    board_run run;
    run.png_path = dir.file("board.png");
    std::remove(dir.file("record.bin").c_str());
    std::vector<std::string> argv = {"/bin/sh",
                                     "-c",
                                     "exec \"$@\" <\"$0\"",
                                     dir.file("keys"),
                                     stage_bin("boardsim"),
                                     "--record",
                                     dir.file("record.bin"),
                                     "--png",
                                     run.png_path,
                                     "--",
                                     stage_bin("bmpload"),
                                     picture_path};
    argv.insert(argv.end(), extra.begin(), extra.end());
    run.result = run_program(argv, "");
    run.record = read_file(dir.file("record.bin"));
    return run;
}

std::vector<std::string> first_packets(std::size_t count) {
    const std::vector<std::string> all = small_picture_packets();
    return {all.begin(), all.begin() + static_cast<std::ptrdiff_t>(count)};
}

TEST(bmpload_board, the_board_receives_exactly_what_the_keys_allow) {
    struct key_case {
        const char* name;
        std::string keys;
        std::size_t rows_sent;
        std::vector<std::string> extra_arguments = {};
    };
    const key_case cases[] = {
        {"no keys: every row, and the final wait ends with the input", "", 4},
        {"another key is swallowed, every row", "x", 4},
        {"Esc before the run ends the rows after the first", "\x1b", 1},
        {"code 3 from a pipe ends the rows too", "\x03", 1},
        {"each code is tested by itself: a zero, then Esc", std::string("\x00\x1b", 2), 2},
        {"further arguments are ignored", "", 4, {"more", "words"}},
    };
    temp_dir dir;
    const bmp_fixture picture = small_picture();
    write_file(dir.file("small.bmp"), bmp_bytes(picture));
    for (const key_case& c : cases) {
        const board_run run =
            run_under_board(dir, dir.file("small.bmp"), c.keys, c.extra_arguments);
        EXPECT_EQ(run.result.status, 0) << c.name << "\n" << run.result.err;
        EXPECT_EQ(run.result.out, "") << c.name;
        EXPECT_EQ(run.result.err, "") << c.name;
        EXPECT_TRUE(run.record == board_traffic(picture.palette, first_packets(c.rows_sent)))
            << c.name;
    }
}

TEST(bmpload_board, a_picture_without_rows_still_waits_and_closes) {
    temp_dir dir;
    bmp_fixture picture = small_picture();
    picture.height = 0;
    picture.rows.clear();
    write_file(dir.file("empty.bmp"), bmp_bytes(picture));
    const board_run run = run_under_board(dir, dir.file("empty.bmp"), "");
    EXPECT_EQ(run.result.status, 0) << run.result.err;
    EXPECT_TRUE(run.record == board_traffic(picture.palette, {}));
}

TEST(bmpload_board, a_refused_file_sends_nothing) {
    temp_dir dir;
    write_file(dir.file("text.bmp"), "not a picture\n");
    const board_run run = run_under_board(dir, dir.file("text.bmp"), "");
    EXPECT_EQ(run.result.status, 1);
    EXPECT_EQ(run.result.err, dir.file("text.bmp") + ": Not a BMP file\n");
    EXPECT_EQ(run.record, "");
}

// The picture as the board shows it: each pixel through the palette's upper
// four bits per component, the last stored row on top.
rgb_picture through_board_palette(const std::string& bmp) {
    const auto u16_at = [&](std::size_t at) {
        return static_cast<std::uint32_t>(static_cast<std::uint8_t>(bmp[at])) |
               static_cast<std::uint32_t>(static_cast<std::uint8_t>(bmp[at + 1])) << 8;
    };
    rgb_picture picture;
    picture.width = static_cast<int>(u16_at(18));
    picture.height = static_cast<int>(u16_at(22));
    const std::size_t rows_at = u16_at(10);
    for (int top = 0; top < picture.height; ++top) {
        const std::size_t row =
            rows_at + (picture.height - 1 - top) * stored_row_size(picture.width);
        for (int x = 0; x < picture.width; ++x) {
            const auto k = static_cast<std::uint8_t>(bmp[row + x]);
            for (const int component : {2, 1, 0})
                picture.rgb.push_back(static_cast<std::uint8_t>(
                    (static_cast<std::uint8_t>(bmp[54 + k * 4 + component]) >> 4) * 17));
        }
    }
    return picture;
}

TEST(bmpload_board, the_board_shows_the_picture_through_its_palette) {
    temp_dir dir;
    write_file(dir.file("small.bmp"), bmp_bytes(small_picture()));
    const std::string pictures[] = {dir.file("small.bmp"),
                                    std::string(SOURCE_DIR) + "/examples/sample.bmp"};
    for (const std::string& path : pictures) {
        const board_run run = run_under_board(dir, path, "");
        ASSERT_EQ(run.result.status, 0) << path << "\n" << run.result.err;
        const rgb_picture shown = read_png(run.png_path);
        const rgb_picture expected = through_board_palette(read_file(path));
        EXPECT_EQ(shown.width, expected.width) << path;
        EXPECT_EQ(shown.height, expected.height) << path;
        EXPECT_TRUE(shown.rgb == expected.rgb) << path;
    }
}

} // namespace
