// boardpic as installed: pictures of every kind it reads come out as the BMP
// bmpload takes and show on the board as they look; drawings of board
// colours come through pixel for pixel, a photograph close to the best the
// board can show; bad input is one line, status 1, and nothing written.
#include "tests/support/case_name.h"
#include "tests/support/picture_quality.h"
#include "tests/support/png_reader.h"
#include "tests/support/process.h"
#include "tools_version.h"

#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

namespace {

using namespace std::string_literals;
using boardtools::by_what;

// Builds small pictures in a temporary folder, runs the installed boardpic on them, and judges the
// result by what boardsim shows once bmpload has loaded the BMP. Pictures travel from write_ppm or
// convert through converted_and_shown to board_shows, which hands back the board's pixels for
// comparison. Drawings made of board colours are compared byte for byte, and colours the board has
// to mix get a tolerance. Tests that depend on an outside converter skip themselves when it is not
// there. The tests on bad input, terminals and usage call boardpic directly and look at its
// status, its messages and the files left behind.
constexpr int LEVEL_STEP = 17;
constexpr int BLOCK = 4; // pixels a side of each colour's square in the drawings
constexpr int FAILED = 1;
constexpr int BAD_USAGE = 2;

struct rgb {
    int red, green, blue;
};

// A drawing of squares of count different board colours, columns to a row.
rgb_picture drawing(int count, int columns, rgb (*colour_of)(int)) {
    rgb_picture picture;
    picture.width = columns * BLOCK;
    // Rounds the number of rows up, so a last row that is only partly filled still gets its full
    // height: 200 colours in 20 columns make 10 rows, 40 pixels high.
    picture.height = (count + columns - 1) / columns * BLOCK;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            // Squares past the last colour in an unfilled row repeat that last colour, so
            // colour_of is not asked for a k outside 0 to count - 1.
            const int k = std::min(y / BLOCK * columns + x / BLOCK, count - 1);
            const rgb c = colour_of(k);
            picture.rgb.insert(picture.rgb.end(), {static_cast<std::uint8_t>(c.red),
                                                   static_cast<std::uint8_t>(c.green),
                                                   static_cast<std::uint8_t>(c.blue)});
        }
    return picture;
}

// Distinct board colours: k's red and green levels differ for every k < 256.
rgb board_colour(int k) {
    // Levels run from 0 to 15 and are scaled by 17, so that 15 becomes 255. For k = 18 the levels
    // are 2, 1 and 14, which gives 34, 17, 238.
    return {k % 16 * LEVEL_STEP, k / 16 % 16 * LEVEL_STEP, k * 7 % 16 * LEVEL_STEP};
}

// The k / 3 term breaks up plain alternation: k from 0 to 4 gives black, white, black, black,
// white. Rows and columns mixed up by a converter would therefore be likely to show.
rgb black_or_white(int k) {
    const int v = (k * 5 + k / 3) % 2 * 255;
    return {v, v, v};
}

// Writes the binary form of PPM: a text header with the size and the top value 255, then three raw
// bytes a pixel from the top row down. The pixels are added as a counted string, so zero bytes
// among them are kept.
void write_ppm(const std::string& path, const rgb_picture& picture) {
    write_file(path, "P6\n" + std::to_string(picture.width) + " " + std::to_string(picture.height) +
                         "\n255\n" + std::string(picture.rgb.begin(), picture.rgb.end()));
}

bool have_convert() {
    return !std::string(CONVERT).empty();
}

// ImageMagick's convert with these arguments (for sh); false when it failed.
bool convert(const std::string& arguments) {
    // The whole line goes through the shell, so callers quote what it would otherwise interpret,
    // such as a colour starting with # or a draw command with blanks in it. File names are put in
    // unquoted.
    return run_program({"/bin/sh", "-c", CONVERT " "s + arguments}, "").status == 0;
}

// Takes the arguments by value and puts the program in front, so that the caller's list stays as
// it was. Standard input is empty.
run_result boardpic(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), stage_bin("boardpic"));
    return run_program(arguments, "");
}

// What the board shows of a BMP: boardsim's PNG after bmpload loaded it.
rgb_picture board_shows(const std::string& bmp, const temp_dir& dir) {
    // The name is the same for each call, so a second call with the same dir replaces the earlier
    // board.png.
    const std::string png = dir.file("board.png");
    const run_result loaded =
        run_program({stage_bin("boardsim"), "--png", png, "--", stage_bin("bmpload"), bmp}, "");
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and so do
    // not compile in a function that returns a picture.
    EXPECT_EQ(loaded.status, 0) << loaded.err;
    return read_png(png);
}

// The picture in path converted and shown on the board; 0 x 0 after a
// failure, which the test is told of.
rgb_picture converted_and_shown(const std::string& path, const temp_dir& dir,
                                std::vector<std::string> options = {}) {
    // The BMP stays in dir under this name after the call; the test of 200 colours reads it from
    // there to check its header and palette.
    const std::string bmp = dir.file("out.bmp");
    // Options come first, then the input and the output, so an option with a separate value, such
    // as --width 100, keeps that value next to it.
    options.push_back(path);
    options.push_back(bmp);
    const run_result made = boardpic(options);
    EXPECT_EQ(made.status, 0) << path << ": " << made.err;
    EXPECT_EQ(made.err, "");
    if (made.status != 0)
        return {};
    return board_shows(bmp, dir);
}

// Reads four bytes, lowest first: 36 04 00 00 in hex gives 1078. Each goes through unsigned char,
// since a plain char of 0x80 or more may be negative and its sign bits would spill over the higher
// bytes.
std::uint32_t le32(const std::string& bytes, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at]) |
                                      static_cast<unsigned char>(bytes[at + 1]) << 8 |
                                      static_cast<unsigned char>(bytes[at + 2]) << 16 |
                                      static_cast<unsigned char>(bytes[at + 3]) << 24);
}

// The two-byte counterpart of le32, for header fields such as the bits per pixel, where reading
// four bytes would take in the neighbouring field.
std::uint16_t le16(const std::string& bytes, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                      static_cast<unsigned char>(bytes[at + 1]) << 8);
}

// Looks at the result twice: first as the board shows it, then as a file, field by field. The
// drawing is 80 x 40 pixels, so the BMP holds 1078 bytes of headers and palette and 3200 of
// pixels, 4278 in all.
TEST(boardpic, a_drawing_of_200_board_colours_comes_through_exactly_in_the_bmp_bmpload_takes) {
    temp_dir dir;
    const rgb_picture picture = drawing(200, 20, board_colour);
    write_ppm(dir.file("drawing.ppm"), picture);
    const rgb_picture shown = converted_and_shown(dir.file("drawing.ppm"), dir);
    EXPECT_EQ(shown.width, picture.width);
    EXPECT_EQ(shown.height, picture.height);
    EXPECT_TRUE(shown.rgb == picture.rgb) << "the board shows the drawing otherwise";

    const std::string bmp = read_file(dir.file("out.bmp"));
    // BMP rows are padded to a multiple of four bytes. At one byte a pixel, a width of 80 needs no
    // padding; 81 would take 84.
    const auto row_bytes = static_cast<std::size_t>((picture.width + 3) / 4 * 4);
    ASSERT_EQ(bmp.size(), 14 + 40 + 1024 + row_bytes * static_cast<std::size_t>(picture.height));
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    EXPECT_EQ(le32(bmp, 2), bmp.size());
    // The pixels start after the 14-byte file header, the 40-byte picture header and 256 palette
    // entries of four bytes each.
    EXPECT_EQ(le32(bmp, 10), 14u + 40 + 1024);
    EXPECT_EQ(le32(bmp, 14), 40u);
    // The sign of the height gives the row order in a BMP: positive means the bottom row is stored
    // first, negative means top-down.
    EXPECT_EQ(static_cast<int>(le32(bmp, 22)), picture.height) << "stored bottom-up";
    EXPECT_EQ(le16(bmp, 28), 8);
    EXPECT_EQ(le32(bmp, 30), 0u) << "uncompressed";
    // 200 entries used, each as the board shows it; the other 56 black.
    for (int i = 0; i < 256; ++i) {
        // The palette begins at byte 54, and an entry is blue, green, red and a spare byte. Entry
        // 200, the first that must be black, starts at 854. The spare byte is left unchecked.
        const std::size_t at = 54 + static_cast<std::size_t>(i) * 4;
        for (int c = 0; c < 3; ++c) {
            const auto v = static_cast<unsigned char>(bmp[at + static_cast<std::size_t>(c)]);
            EXPECT_EQ(v % LEVEL_STEP, 0) << "entry " << i;
            if (i >= 200) {
                EXPECT_EQ(v, 0) << "entry " << i;
            }
        }
    }
}

// Converts the same input both ways and takes the file as the reference, so the two routes must
// agree byte for byte.
TEST(boardpic, without_out_the_bmp_goes_to_standard_output) {
    temp_dir dir;
    write_ppm(dir.file("drawing.ppm"), drawing(16, 4, board_colour));
    const run_result to_file = boardpic({dir.file("drawing.ppm"), dir.file("out.bmp")});
    const run_result to_stdout = boardpic({dir.file("drawing.ppm")});
    ASSERT_EQ(to_stdout.status, 0) << to_stdout.err;
    EXPECT_EQ(to_stdout.out, read_file(dir.file("out.bmp")));
}

// A transparent disc on transparency: its corner shows the background.
struct background_case {
    const char* what;
    std::vector<std::string> options;
    // Three raw bytes, red, green and blue, in the form that pixel() returns.
    std::string corner;
};

class boardpic_background : public ::testing::TestWithParam<background_case> {};

// The circle is centred at 12,8 and passes through 12,2, so its radius is 6 and the corners of the
// 24 x 16 picture stay transparent. Two opposite corners must show the background, and the middle
// must still show the disc.
TEST_P(boardpic_background, transparency_is_laid_on_the_background) {
    if (!have_convert())
        GTEST_SKIP() << "needs ImageMagick's convert (Debian: imagemagick)";
    temp_dir dir;
    const std::string in = dir.file("disc.png");
    ASSERT_TRUE(convert("-size 24x16 xc:none -fill '#d03020' -draw 'circle 12,8 12,2' " + in));
    const rgb_picture shown = converted_and_shown(in, dir, GetParam().options);
    ASSERT_EQ(shown.width, 24);
    EXPECT_EQ(shown.pixel(0, 0), GetParam().corner);
    EXPECT_EQ(shown.pixel(23, 15), GetParam().corner);
    // The disc's #d03020 lies between board levels: a mix of the two nearest.
    const std::string disc = shown.pixel(12, 8);
    // Board levels near these are 204 and 221 for 208, 34 and 51 for 48, and 17 and 34 for 32.
    // Either neighbour lies within one step of 17, so whichever the mixing picks for this pixel
    // passes.
    const int wanted[] = {0xd0, 0x30, 0x20};
    for (int c = 0; c < 3; ++c)
        EXPECT_LE(
            std::abs(static_cast<unsigned char>(disc[static_cast<std::size_t>(c)]) - wanted[c]),
            LEVEL_STEP)
            << "channel " << c;
}

// Covers each way of writing a colour, and an option with its value both as a separate argument
// and after an equals sign. Corners that contain zero bytes carry the s suffix; without it the
// string would end at the first zero.
INSTANTIATE_TEST_SUITE_P(
    colours, boardpic_background,
    ::testing::Values(background_case{"white by default", {}, "\xff\xff\xff"},
                      background_case{"a name", {"--background", "black"}, "\0\0\0"s},
                      background_case{"rrggbb", {"--background=#00ff00"}, "\0\xff\0"s},
                      background_case{"rgb", {"--background", "#00f"}, "\0\0\xff"s},
                      background_case{"r g b", {"--background", "0,255,255"}, "\0\xff\xff"s}),
    by_what());

// The JPEG with an EXIF block that holds only its orientation tag, the
// first segment after the start of the picture.
std::string with_orientation(const std::string& jpeg, int orientation) {
    const std::string tiff = "II*\0\x08\0\0\0"s          // little-endian, the tags at 8
                             "\x01\0"s                   // one tag:
                             "\x12\x01\x03\0\x01\0\0\0"s // orientation, one SHORT,
                             + static_cast<char>(orientation) + "\0\0\0"s +
                             "\0\0\0\0"s; // no more tags
    // Six bytes of name and 26 of tags make a body of 32 bytes.
    const std::string body = "Exif\0\0"s + tiff;
    // A JPEG segment's length counts its own two bytes but not the marker before it, so a body of
    // 32 is written as 34, high byte first.
    const std::size_t length = body.size() + 2;
    const std::string segment =
        "\xff\xe1"s + static_cast<char>(length >> 8) + static_cast<char>(length & 0xff) + body;
    // The first two bytes are the marker that starts a JPEG; the new segment goes in directly
    // behind it, ahead of whatever the encoder wrote.
    return jpeg.substr(0, 2) + segment + jpeg.substr(2);
}

TEST(boardpic, a_jpeg_is_turned_upright_by_its_exif_orientation) {
    if (!have_convert())
        GTEST_SKIP() << "needs ImageMagick's convert (Debian: imagemagick)";
    temp_dir dir;
    // Stored red on the left, blue on the right, to be turned a quarter
    // clockwise (orientation 6): upright it stands red above blue.
    const std::string stored = dir.file("stored.jpg");
    // The highest quality keeps the two flat halves close to pure red and blue, so that the
    // thresholds below hold after the lossy coding.
    ASSERT_TRUE(convert("-size 16x8 xc:'#ff0000' -fill '#0000ff' -draw 'rectangle 8,0 15,7' "
                        "-quality 100 " +
                        stored));
    write_file(dir.file("turned.jpg"), with_orientation(read_file(stored), 6));
    const rgb_picture shown = converted_and_shown(dir.file("turned.jpg"), dir);
    ASSERT_EQ(shown.width, 8);
    ASSERT_EQ(shown.height, 16);
    // Both samples lie well away from the border between the colours at row 8, where JPEG blurs
    // them. They ask for more than 200 rather than exactly 255, since the coding may shift the
    // values.
    EXPECT_GT(static_cast<unsigned char>(shown.pixel(4, 2)[0]), 200) << "red at the top";
    EXPECT_GT(static_cast<unsigned char>(shown.pixel(4, 13)[2]), 200) << "blue at the bottom";
}

// The sizes are what the board must show. Expected heights follow the width: 400 x 100 narrowed to
// 100 wide becomes 25 high.
struct narrowing_case {
    const char* what;
    int width;
    int height;
    std::vector<std::string> options;
    int shown_width;
    int shown_height;
};

class boardpic_narrowing : public ::testing::TestWithParam<narrowing_case> {};

// Draws a gradient, red growing to the right and blue downwards, and checks the size alone. The
// colours go unchecked, since narrowing and mixing change them.
TEST_P(boardpic_narrowing, wide_pictures_are_narrowed_with_their_proportions_kept) {
    const narrowing_case& c = GetParam();
    temp_dir dir;
    rgb_picture picture{c.width, c.height, {}};
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x)
            picture.rgb.insert(picture.rgb.end(),
                               {static_cast<std::uint8_t>(x * 255 / c.width), 0x88,
                                static_cast<std::uint8_t>(y * 255 / c.height)});
    write_ppm(dir.file("wide.ppm"), picture);
    const rgb_picture shown = converted_and_shown(dir.file("wide.ppm"), dir, c.options);
    EXPECT_EQ(shown.width, c.shown_width);
    EXPECT_EQ(shown.height, c.shown_height);
}

// Covers both limits, 1024 wide and 4096 high, and an exact fit that must stay as it is. The tall
// case halves 8192 to 4096 and so its width from 20 to 10. A width option above the picture's own
// width does not enlarge it.
INSTANTIATE_TEST_SUITE_P(
    sizes, boardpic_narrowing,
    ::testing::Values(narrowing_case{"wider than 1024", 2048, 100, {}, 1024, 50},
                      narrowing_case{"1024 wide stays", 1024, 30, {}, 1024, 30},
                      narrowing_case{"width option", 400, 100, {"--width", "100"}, 100, 25},
                      narrowing_case{
                          "narrower than the option stays", 60, 20, {"--width=100"}, 60, 20},
                      narrowing_case{"taller than the frame", 20, 8192, {}, 10, 4096}),
    by_what());

// Pictures of board colours in other formats: each as it looks.
struct format_case {
    const char* what;
    std::string made_by; // convert's arguments between the drawing and the file
    const char* file;
    // Chooses the two-colour drawing, because a picture of one bit a pixel could not hold the
    // sixteen board colours without loss.
    bool black_and_white = false;
};

class boardpic_format : public ::testing::TestWithParam<format_case> {};

// The same drawing is the source and the yardstick: convert rewrites it in the format under test,
// and the board must show the original pixels again.
TEST_P(boardpic_format, each_is_converted_as_it_looks) {
    if (!have_convert())
        GTEST_SKIP() << "needs ImageMagick's convert (Debian: imagemagick)";
    const format_case& c = GetParam();
    temp_dir dir;
    const rgb_picture picture =
        c.black_and_white ? drawing(16, 4, black_or_white) : drawing(16, 4, board_colour);
    write_ppm(dir.file("drawing.ppm"), picture);
    const std::string in = dir.file(c.file);
    ASSERT_TRUE(convert(dir.file("drawing.ppm") + " " + c.made_by + " " + in)) << c.what;
    const rgb_picture shown = converted_and_shown(in, dir);
    EXPECT_EQ(shown.width, picture.width);
    // With the width already checked, equal byte counts also mean equal heights, so the height
    // needs no check of its own.
    EXPECT_TRUE(shown.rgb == picture.rgb) << c.what << " shows otherwise";
}

// The settings are ones that keep sixteen colours exactly: WebP is made lossless, and a palette of
// four bits has just enough entries for them.
INSTANTIATE_TEST_SUITE_P(
    formats, boardpic_format,
    ::testing::Values(
        format_case{"GIF", "", "in.gif"},
        format_case{"WebP", "-define webp:lossless=true", "in.webp"},
        format_case{"TIFF", "", "in.tiff"}, format_case{"PNG", "", "in.png"},
        format_case{"PNG 16 bits", "-depth 16", "in.png"},
        format_case{"BMP 1 bit", "-type Bilevel", "BMP3:in.bmp", true},
        format_case{"BMP 4 bits", "-type Palette", "BMP3:in.bmp"},
        format_case{"BMP 24 bits", "-type TrueColor", "BMP3:in.bmp"},
        format_case{"BMP 32 bits", "-define bmp:format=bmp4 -type TrueColorAlpha", "in.bmp"},
        format_case{"BMP run length", "-type Palette -colors 256 -compress RLE", "BMP3:in.bmp"}),
    by_what());

// A picture in another colour space, tagged with its profile: the board
// shows its colour, not its numbers, which lie far from it.
TEST(boardpic, a_colour_profile_is_applied) {
    if (std::string(VIPS_TOOL).empty())
        GTEST_SKIP() << "needs libvips's vips command (Debian: libvips-tools)";
    temp_dir dir;
    rgb_picture flat{16, 16, {}};
    for (int p = 0; p < 16 * 16; ++p)
        flat.rgb.insert(flat.rgb.end(), {200, 30, 60});
    write_ppm(dir.file("flat.ppm"), flat);
    const std::string tagged = dir.file("wide-gamut.png");
    // Converts the flat colour into the wider space and tags the file with that profile, so its
    // stored numbers are no longer 200, 30, 60. Showing them without the profile would miss the
    // values below.
    ASSERT_EQ(
        run_program(
            {VIPS_TOOL, "icc_export", dir.file("flat.ppm"), tagged, "--output-profile", "p3"}, "")
            .status,
        0);
    const rgb_picture shown = converted_and_shown(tagged, dir);
    ASSERT_EQ(shown.width, 16);
    // None of these is a multiple of 17, so single pixels cannot match them: 200 lies between the
    // levels 187 and 204. The mean over the 256 pixels is compared instead, with 10 either way
    // allowed for the mixing.
    const int wanted[] = {200, 30, 60};
    for (int c = 0; c < 3; ++c) {
        double sum = 0;
        for (std::size_t p = 0; p < shown.rgb.size() / 3; ++p)
            sum += shown.rgb[p * 3 + static_cast<std::size_t>(c)];
        EXPECT_NEAR(sum / (shown.rgb.size() / 3), wanted[c], 10) << "channel " << c;
    }
}

// A 24-bit BMP stored top-down: its rows first to last, the height negative.
TEST(boardpic, a_top_down_bmp_is_converted_as_it_looks) {
    temp_dir dir;
    const rgb_picture picture = drawing(16, 4, board_colour);
    // Three bytes a pixel, rounded up to a multiple of four: the 16-pixel rows take 48 bytes and
    // need no padding.
    const int row_bytes = (picture.width * 3 + 3) / 4 * 4;
    std::string file = "BM";
    // Appends a value lowest byte first, as BMP headers store it. It writes to the end of file, so
    // the calls below must keep the order of the header's fields.
    const auto put32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            file += static_cast<char>(v >> (8 * i));
    };
    const auto put16 = [&](std::uint16_t v) {
        file += static_cast<char>(v);
        file += static_cast<char>(v >> 8);
    };
    put32(static_cast<std::uint32_t>(54 + row_bytes * picture.height));
    put32(0);
    put32(54);
    put32(40);
    put32(static_cast<std::uint32_t>(picture.width));
    // The negative height marks the rows as top-down. As an unsigned value, -16 becomes
    // 0xfffffff0, whose bytes are those of the signed field.
    put32(static_cast<std::uint32_t>(-picture.height));
    put16(1);
    put16(24);
    // The remaining 24 bytes of the 40-byte header: compression, picture size, two resolutions and
    // two colour counts. Zero means uncompressed, and leaves the others unstated.
    for (int i = 0; i < 6; ++i)
        put32(0);
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            // The drawing holds red, green, blue and a BMP holds blue, green, red, so the three
            // bytes go in reversed.
            const std::size_t at = static_cast<std::size_t>(y * picture.width + x) * 3;
            file += {static_cast<char>(picture.rgb[at + 2]), static_cast<char>(picture.rgb[at + 1]),
                     static_cast<char>(picture.rgb[at])};
        }
        file.append(static_cast<std::size_t>(row_bytes - picture.width * 3), '\0');
    }
    write_file(dir.file("top-down.bmp"), file);
    const rgb_picture shown = converted_and_shown(dir.file("top-down.bmp"), dir);
    EXPECT_TRUE(shown.rgb == picture.rgb) << "the top-down BMP shows otherwise";
}

// Pictures whose colours the board must mix: a photograph and a smooth
// gradient, each within 2 dB of the best the board can show.
struct mixed_picture {
    const char* what;
    const char* made_by; // convert's arguments before the file name
};

class boardpic_mixed : public ::testing::TestWithParam<mixed_picture> {};

TEST_P(boardpic_mixed, stays_within_2_db_of_the_best_the_board_can_show) {
    if (!have_convert())
        GTEST_SKIP() << "needs ImageMagick's convert (Debian: imagemagick)";
    temp_dir dir;
    const std::string in = dir.file("picture.png");
    // A depth of 8 bits gives the original the same range of values as the board's picture, so
    // that the two can be compared directly.
    ASSERT_TRUE(convert(std::string(GetParam().made_by) + " -depth 8 " + in));
    const rgb_picture original = read_png(in);
    const rgb_picture shown = converted_and_shown(in, dir);
    ASSERT_EQ(shown.width, original.width);
    ASSERT_EQ(shown.height, original.height);
    const picture_match ours = blurred_match(original.rgb, shown.rgb, shown.width, shown.height);
    // The yardstick is made from the same original, dithered by the test support to board colours,
    // so the bound follows the picture: with a ceiling of 30 dB, a result of 28 passes.
    const picture_match ceiling = blurred_match(
        original.rgb, dithered_to_board_colours(original.rgb, original.width, original.height),
        original.width, original.height);
    EXPECT_GE(ours.psnr, ceiling.psnr - 2) << "ceiling " << ceiling.psnr << " dB";
}

INSTANTIATE_TEST_SUITE_P(
    pictures, boardpic_mixed,
    ::testing::Values(mixed_picture{"photograph", "rose:"},
                      mixed_picture{"gradient", "-size 160x80 'gradient:#204080-#f0c080'"}),
    by_what());

// A PNG that claims to be far larger than any picture, in a few bytes.
std::string huge_png() {
    // Builds one PNG chunk: the length of the data, the type, the data and a checksum. The length
    // leaves out the type while the checksum takes it in, which is why body is put together first.
    const auto chunk = [](const std::string& type, const std::string& data) {
        std::string out;
        for (int i = 3; i >= 0; --i)
            out += static_cast<char>(data.size() >> (8 * i));
        const std::string body = type + data;
        const auto crc = static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
        out += body;
        for (int i = 3; i >= 0; --i)
            out += static_cast<char>(crc >> (8 * i));
        return out;
    };
    // The bytes are 0x000186a0, highest first as PNG wants them. Two such sides at three bytes a
    // pixel would come to 30 GB.
    const std::string side = "\x00\x01\x86\xa0"s; // 100000
    const std::string row(1, '\0');
    std::string packed(64, '\0');
    // Goes in as the room available and comes back as the bytes used, so packed has to be cut to
    // it afterwards. 64 bytes are ample for one byte of input.
    uLongf packed_size = packed.size();
    compress(reinterpret_cast<Bytef*>(packed.data()), &packed_size,
             reinterpret_cast<const Bytef*>(row.data()), row.size());
    packed.resize(packed_size);
    // The chunks are well formed, with 8 bits a channel and plain red, green and blue, so the size
    // is what must be refused and not a broken structure.
    return "\x89PNG\r\n\x1a\n"s + chunk("IHDR", side + side + "\x08\x02\x00\x00\x00"s) +
           chunk("IDAT", packed) + chunk("IEND", "");
}

struct bad_input {
    // Serves both as the file's name in the test's folder and as the label in a failure message.
    const char* what;
    std::string reason; // what the line says after "boardpic: PATH: "
};

TEST(boardpic, bad_input_is_one_line_naming_it_status_1_and_nothing_written) {
    temp_dir dir;
    write_file(dir.file("text.png"), "hello, board\n");
    write_file(dir.file("huge.png"), huge_png());
    std::filesystem::create_directory(dir.file("folder.png"));
    write_ppm(dir.file("whole.ppm"), drawing(16, 4, board_colour));
    const std::string whole = read_file(dir.file("whole.ppm"));
    // Cut short: a PNG and a JPEG of a picture whose data is not all alike.
    if (have_convert()) {
        // Half a file keeps an intact start, so it is recognised as a picture and the failure has
        // to come from its data ending early.
        for (const char* name : {"cut.png", "cut.jpg"}) {
            ASSERT_TRUE(convert("-size 64x64 plasma: " + dir.file(name)));
            const std::string made = read_file(dir.file(name));
            write_file(dir.file(name), made.substr(0, made.size() / 2));
        }
    }
    // Holds a whole, readable picture, so that its mode is the one thing that can make it fail.
    write_file(dir.file("locked.png"), whole);
    chmod(dir.file("locked.png").c_str(), 0);
    std::vector<bad_input> cases = {
        {"missing.png", "No such file or directory"},
        {"text.png", "not a picture boardpic reads"},
        {"folder.png", "Is a directory"},
        {"huge.png", "too large"},
    };
    if (have_convert()) {
        cases.push_back({"cut.png", "damaged or cut short"});
        cases.push_back({"cut.jpg", "damaged or cut short"});
    }
    // Root reads a file whatever its mode.
    if (geteuid() != 0)
        cases.push_back({"locked.png", "Permission denied"});
    write_file(dir.file("kept.bmp"), "what was there");
    for (const bad_input& c : cases) {
        const std::string in = dir.file(c.what);
        // Each input is tried against an output that does not exist, which must not appear, and
        // one that does, which must keep its content.
        for (const std::string& out : {dir.file("out.bmp"), dir.file("kept.bmp")}) {
            const run_result run = boardpic({in, out});
            EXPECT_EQ(run.status, FAILED) << c.what;
            // rfind with position 0 is a test of how the text begins: the program, the input's
            // path and the reason have to open the line, and more may follow the reason.
            EXPECT_EQ(run.err.rfind("boardpic: " + in + ": " + c.reason, 0), 0u) << run.err;
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        }
        EXPECT_FALSE(std::filesystem::exists(dir.file("out.bmp"))) << c.what;
        EXPECT_EQ(read_file(dir.file("kept.bmp")), "what was there") << c.what;
    }
    // Nothing else was left beside the outputs either.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path),
                            std::filesystem::directory_iterator()),
              have_convert() ? 8 : 6);
}

// The input is good and the output's folder is missing, so the message must name the output. It is
// compared whole, unlike the bad inputs.
TEST(boardpic, a_bmp_that_cannot_be_written_is_one_line_and_status_1) {
    temp_dir dir;
    write_ppm(dir.file("drawing.ppm"), drawing(16, 4, board_colour));
    const std::string out = dir.file("no-folder/out.bmp");
    const run_result run = boardpic({dir.file("drawing.ppm"), out});
    EXPECT_EQ(run.status, FAILED);
    EXPECT_EQ(run.err, "boardpic: " + out + ": No such file or directory\n");
}

// The child gets a real terminal as standard output and a pipe as standard error, so that the
// refusal can be read while the terminal stays untouched.
TEST(boardpic, standard_output_on_a_terminal_is_refused) {
    temp_dir dir;
    write_ppm(dir.file("drawing.ppm"), drawing(16, 4, board_colour));
    int terminal = -1;
    int slave = -1;
    ASSERT_EQ(openpty(&terminal, &slave, nullptr, nullptr, nullptr), 0);
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(slave, STDOUT_FILENO);
        dup2(pipe_ends[1], STDERR_FILENO);
        exec_program({stage_bin("boardpic"), dir.file("drawing.ppm")});
    }
    // This process must give up its copies of the child's ends. With the pipe's write end still
    // open here, the read loop below would not see the end of the file and would hang.
    close(slave);
    close(pipe_ends[1]);
    std::string err;
    char buffer[256];
    for (ssize_t got; (got = read(pipe_ends[0], buffer, sizeof buffer)) > 0;)
        err.append(buffer, static_cast<std::size_t>(got));
    close(pipe_ends[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // Kept open until the child has ended; closing this side earlier would hang up the child's
    // terminal.
    close(terminal);
    EXPECT_EQ(WEXITSTATUS(status), BAD_USAGE);
    EXPECT_NE(err.find("not a terminal"), std::string::npos) << err;
}

class boardpic_usage : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(boardpic_usage, a_bad_command_line_is_told_with_a_usage_line_status_2) {
    const run_result run = boardpic(GetParam());
    EXPECT_EQ(run.status, BAD_USAGE) << run.err;
    // Two line ends mean one line of complaint and one of usage.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 2) << run.err;
    EXPECT_NE(run.err.find("\nusage: boardpic "), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
}

// Includes values just past their limits: a width of 0 or 1025, and a colour part of 256. The
// others are a missing value, a colour of five digits, an unknown name, an unknown option and a
// wrong number of files.
INSTANTIATE_TEST_SUITE_P(lines, boardpic_usage,
                         ::testing::Values(std::vector<std::string>{},
                                           std::vector<std::string>{"a", "b", "c"},
                                           std::vector<std::string>{"--width", "0", "a"},
                                           std::vector<std::string>{"--width", "1025", "a"},
                                           std::vector<std::string>{"--width=wide", "a"},
                                           std::vector<std::string>{"--background", "mauve", "a"},
                                           std::vector<std::string>{"--background", "#12345", "a"},
                                           std::vector<std::string>{"--background", "1,2,256", "a"},
                                           std::vector<std::string>{"a", "--width"},
                                           std::vector<std::string>{"--bright", "a"}),
                         [](const ::testing::TestParamInfo<std::vector<std::string>>& info) {
                             // An empty command line has no words to make a test name from, so it
                             // is given one here.
                             return info.param.empty() ? "no_arguments"s
                                                       : boardtools::by_options(info);
                         });

TEST(boardpic, help_and_version) {
    const run_result help = boardpic({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("usage: boardpic ", 0), 0u);
    const run_result version = boardpic({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "boardpic "s + TOOLS_RELEASE + "\n" + TOOLS_NOTICE);
}

} // namespace
