#include "bmpload/loader.h"

#include "bmpload/bmp_input.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

using namespace boardtools;

namespace {

std::uint8_t palette[PALETTE_BYTES];
char command_text[COMMAND_TEXT_SIZE];

void set_entry(int k, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    palette[k * 4] = blue;
    palette[k * 4 + 1] = green;
    palette[k * 4 + 2] = red;
    palette[k * 4 + 3] = 0xFF; // reserved, never sent
}

std::string lut_command(int k) {
    format_lut_command(command_text, palette, k);
    return command_text;
}

TEST(loader, lut_commands_keep_the_upper_four_bits_of_red_green_blue) {
    set_entry(255, 255, 128, 15);
    set_entry(0, 0, 0, 0);
    set_entry(7, 0x56, 0x34, 0x12);
    set_entry(100, 127, 16, 240);
    EXPECT_EQ(lut_command(255), "LUT 255 15,8,0\n");
    EXPECT_EQ(lut_command(0), "LUT 0 0,0,0\n");
    EXPECT_EQ(lut_command(7), "LUT 7 5,3,1\n");
    EXPECT_EQ(lut_command(100), "LUT 100 7,1,15\n");
}

TEST(loader, a_palette_of_small_components_gives_black_entries) {
    for (int k = 0; k < 256; ++k) {
        set_entry(k, k % 16, 15 - k % 16, k / 16);
        EXPECT_EQ(lut_command(k), "LUT " + std::to_string(k) + " 0,0,0\n");
    }
}

} // namespace
