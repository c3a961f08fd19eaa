// The README's recipe for turning a picture into one that bmpload takes
// without boardpic, run as written there on a gradient and on a transparent picture: each
// result loads, and a flattened picture shows its background.
#include "tests/support/png_reader.h"
#include "tests/support/process.h"

#include <fstream>
#include <gtest/gtest.h>
#include <regex>

namespace {

using namespace std::string_literals;

// The recipes: the README's command lines that start with "convert IN".
std::vector<std::string> recipes() {
    std::ifstream readme(SOURCE_DIR "/README.md");
    std::vector<std::string> found;
    const std::regex recipe(R"(^\s*(convert IN .*))");
    std::smatch match;
    for (std::string line; std::getline(readme, line);)
        if (std::regex_match(line, match, recipe))
            found.push_back(match[1]);
    return found;
}

// The recipe on in, its picture written to out.
std::string applied(std::string recipe, const std::string& in, const std::string& out) {
    recipe.replace(0, "convert IN"s.size(), CONVERT " '"s + in + "'");
    return std::regex_replace(recipe, std::regex(R"(>\S+\.bmp\s*$)"), ">'" + out + "'");
}

struct test_picture {
    const char* name;
    const char* made_by; // convert's arguments before the file name, for sh
    int width;
    int height;
    bool transparent; // its corner is, so that flattened it shows the background
};

constexpr test_picture PICTURES[] = {
    {"gradient", "-size 48x16 'gradient:#204080-#f0c080'", 48, 16, false},
    {"transparent", "-size 24x16 xc:none -fill '#d03020' -draw 'circle 12,8 12,2'", 24, 16, true},
};

TEST(picture_recipe, each_turns_a_gradient_and_a_transparent_picture_into_one_that_loads) {
    if (std::string(CONVERT).empty() || std::string(PPMTOBMP).empty())
        GTEST_SKIP() << "needs ImageMagick's convert and netpbm's ppmtobmp";
    const std::vector<std::string> lines = recipes();
    ASSERT_GE(lines.size(), 1u) << "the README's recipe was not found";
    temp_dir dir;
    const std::string path = "PATH="s + PPMTOBMP_DIR + ":" + std::getenv("PATH");
    for (const test_picture& picture : PICTURES) {
        const std::string in = dir.file(picture.name + ".png"s);
        ASSERT_EQ(
            run_program({"/bin/sh", "-c", CONVERT " "s + picture.made_by + " " + in}, "").status,
            0);
        for (const std::string& recipe : lines) {
            const std::string bmp = dir.file("out.bmp");
            const std::string png = dir.file("board.png");
            const run_result made =
                run_program({"/bin/sh", "-c", applied(recipe, in, bmp)}, "", {path});
            ASSERT_EQ(made.status, 0) << recipe << " on " << picture.name << ": " << made.err;
            const run_result loaded = run_program(
                {stage_bin("boardsim"), "--png", png, "--", stage_bin("bmpload"), bmp}, "");
            EXPECT_EQ(loaded.status, 0) << recipe << " on " << picture.name << ": " << loaded.err;
            const rgb_picture shown = read_png(png);
            EXPECT_EQ(shown.width, picture.width) << recipe << " on " << picture.name;
            EXPECT_EQ(shown.height, picture.height) << recipe << " on " << picture.name;
            if (picture.transparent && recipe.find("-flatten") != std::string::npos &&
                shown.width > 0) {
                EXPECT_EQ(shown.pixel(0, 0), "\xff\xff\xff"s) << recipe;
            }
        }
    }
}

} // namespace
