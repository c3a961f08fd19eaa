#include "bmpload/bmp_input.h"

#include "tests/support/bmp_fixture.h"
#include "tests/support/process.h"

#include <gtest/gtest.h>

using namespace boardtools;

namespace {

struct bmp_input_test : ::testing::Test {
    temp_dir dir;
    std::string path = dir.file("picture.bmp");
    bmp_reader reader;

    void TearDown() override { reader.close(); }

    // Writes the file and opens it, which must succeed.
    void open_file(const std::string& bytes) {
        write_file(path, bytes);
        ASSERT_TRUE(reader.open_bmp(path.c_str()));
    }

    std::string row_read() {
        reader.read_bmp_row();
        return std::string(reinterpret_cast<const char*>(reader.row()), reader.row_bytes());
    }
};

std::string colour_ramp() {
    return bmp_palette([](int k) {
        return rgb{static_cast<std::uint8_t>(k), static_cast<std::uint8_t>(255 - k),
                   static_cast<std::uint8_t>(k * 7)};
    });
}

TEST_F(bmp_input_test, every_width_up_to_the_row_buffer_reads_whole_stored_rows) {
    for (std::int32_t width = 1; width <= 1024; ++width) {
        const bmp_fixture picture =
            bmp_picture(width, 2, colour_ramp(), [](int x, int y) { return x * 3 + y; });
        open_file(bmp_bytes(picture));
        ASSERT_EQ(reader.row_bytes(), stored_row_size(width)) << width;
        EXPECT_EQ(row_read(), picture.rows.substr(0, reader.row_bytes())) << width;
        EXPECT_EQ(row_read(), picture.rows.substr(reader.row_bytes())) << width;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(reader.palette()), PALETTE_BYTES),
                  colour_ramp());
        reader.close();
    }
}

TEST_F(bmp_input_test, a_row_of_five_pixels_reads_its_three_fill_bytes_too) {
    bmp_fixture picture = bmp_picture(5, 1, colour_ramp(), [](int x, int) { return x + 1; });
    picture.rows = "\x01\x02\x03\x04\x05\xEE\xEF\xF0";
    open_file(bmp_bytes(picture));
    EXPECT_EQ(reader.row_bytes(), 8);
    EXPECT_EQ(row_read(), picture.rows);
}

TEST_F(bmp_input_test, a_width_of_zero_reads_nothing) {
    open_file(bmp_bytes(bmp_picture(0, 3, colour_ramp(), [](int, int) { return 0; })));
    EXPECT_EQ(reader.row_bytes(), 0);
    for (int y = 0; y < 3; ++y)
        EXPECT_EQ(row_read(), "") << y;
}

TEST_F(bmp_input_test, a_short_palette_still_gives_1024_bytes_from_offset_54) {
    const std::string sixteen = colour_ramp().substr(0, 64);
    bmp_fixture picture = bmp_picture(64, 16, sixteen, [](int x, int y) { return x ^ y * 16; });
    picture.colours_used = 16;
    picture.pixel_offset = BMP_HEADERS_SIZE + 64;
    open_file(bmp_bytes(picture));
    const std::string taken(reinterpret_cast<const char*>(reader.palette()), PALETTE_BYTES);
    EXPECT_EQ(taken, sixteen + picture.rows.substr(0, PALETTE_BYTES - 64));
    EXPECT_EQ(row_read(), picture.rows.substr(0, 64));
}

TEST_F(bmp_input_test, rows_begin_where_the_file_header_says) {
    bmp_fixture picture = bmp_picture(4, 1, colour_ramp(), [](int x, int) { return x + 9; });
    picture.pixel_offset += 10;
    open_file(bmp_bytes(picture));
    EXPECT_EQ(row_read(), picture.rows);
}

TEST_F(bmp_input_test, the_last_rows_fill_bytes_may_be_missing) {
    bmp_fixture picture = bmp_picture(5, 2, colour_ramp(), [](int x, int y) { return x + y * 8; });
    picture.rows = std::string("\x00\x01\x02\x03\x04\xEE\xEF\xF0\x08\x09\x0A\x0B\x0C", 13);
    open_file(bmp_bytes(picture));
    row_read();
    // The bytes that the file no longer holds keep the first row's fill bytes.
    EXPECT_EQ(row_read(), std::string("\x08\x09\x0A\x0B\x0C\xEE\xEF\xF0"));
}

} // namespace
