// The files bmpload refuses, run through the installed program. The window
// named for it does not exist, so a refusal that reached for the window would
// show that window's message in place of its own.
#include "tests/support/bmp_fixture.h"
#include "tests/support/process.h"
#include "tools_version.h"

#include <cerrno>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

bmp_fixture good_picture() {
    return bmp_picture(4, 2, bmp_palette([](int k) {
                           const auto c = static_cast<std::uint8_t>(k);
                           return rgb{c, c, c};
                       }),
                       [](int x, int y) { return x + y; });
}

std::string with(const std::function<void(bmp_fixture&)>& change) {
    bmp_fixture picture = good_picture();
    change(picture);
    return bmp_bytes(picture);
}

// The file as it stands, but with bfOffBits pointing elsewhere.
std::string with_pixel_offset(std::string file, std::uint32_t offset) {
    std::string field;
    append_u32_le(field, offset);
    return file.replace(10, 4, field);
}

std::string replace_with(const std::string& text, const std::string& path) {
    std::string message = text;
    const auto at = message.find("%s");
    return at == std::string::npos ? message : message.replace(at, 2, path);
}

TEST(bmpload_refusal, refused_files_are_reported_and_nothing_is_sent) {
    const std::string not_bmp = "%s: Not a BMP file\n";
    const std::string unsupported = "Unsupported BMP file %s\n";
    const std::string truncated = "%s: Truncated BMP file\n";
    const std::string good = bmp_bytes(good_picture());
    struct refusal_case {
        const char* name;
        std::string content;
        std::string message;
        bool file_exists = true;
        bool path_given = true;
        bool folder = false;
    };
    const refusal_case cases[] = {
        {"starts with something else", "XY" + good.substr(2), not_bmp},
        {"a text file", "hello, board\n", not_bmp},
        {"an empty file", "", not_bmp},
        {"a file of one byte", "B", not_bmp},
        {"ends before the planes", good.substr(0, 14 + 10), truncated},
        {"24 bits per pixel, cut after the bit count",
         with([](bmp_fixture& f) { f.bit_count = 24; }).substr(0, 14 + 16), unsupported},
        {"a 12-byte core header, cut after its size",
         with([](bmp_fixture& f) { f.header_size = 12; }).substr(0, 14 + 4), unsupported},
        {"a 12-byte core header", with([](bmp_fixture& f) { f.header_size = 12; }), unsupported},
        {"a 108-byte header", with([](bmp_fixture& f) { f.header_size = 108; }), unsupported},
        {"a 124-byte header", with([](bmp_fixture& f) { f.header_size = 124; }), unsupported},
        {"two planes", with([](bmp_fixture& f) { f.planes = 2; }), unsupported},
        {"1 bit per pixel", with([](bmp_fixture& f) { f.bit_count = 1; }), unsupported},
        {"4 bits per pixel", with([](bmp_fixture& f) { f.bit_count = 4; }), unsupported},
        {"16 bits per pixel", with([](bmp_fixture& f) { f.bit_count = 16; }), unsupported},
        {"24 bits per pixel", with([](bmp_fixture& f) { f.bit_count = 24; }), unsupported},
        {"32 bits per pixel", with([](bmp_fixture& f) { f.bit_count = 32; }), unsupported},
        {"8-bit run-length compression", with([](bmp_fixture& f) { f.compression = 1; }),
         unsupported},
        {"4-bit run-length compression", with([](bmp_fixture& f) { f.compression = 2; }),
         unsupported},
        {"bit fields", with([](bmp_fixture& f) { f.compression = 3; }), unsupported},
        {"a negative width", with([](bmp_fixture& f) { f.width = -1; }), unsupported},
        {"wider than the row buffer", with([](bmp_fixture& f) { f.width = 1025; }), unsupported},
        {"stored top-down", with([](bmp_fixture& f) { f.height = -2; }), unsupported},
        {"the last row's pixels cut short", good.substr(0, good.size() - 1), truncated},
        {"rows begin past the end", with_pixel_offset(good, 5000), truncated},
        {"a missing file", "", "%s: " + std::string(std::strerror(ENOENT)) + "\n", false},
        {"no argument", "", "usage: bmpload FILE.BMP\n", false, false},
        {"a folder", "", "%s: " + std::string(std::strerror(EISDIR)) + "\n", false, true, true},
    };
    temp_dir dir;
    const std::string path = dir.file("picture.bmp");
    for (const refusal_case& c : cases) {
        std::remove(path.c_str());
        if (c.file_exists)
            write_file(path, c.content);
        if (c.folder)
            mkdir(path.c_str(), 0700);
        std::vector<std::string> argv = {stage_bin("bmpload")};
        if (c.path_given)
            argv.push_back(path);
        const run_result run = run_program(argv, "", {"BOARD_WINDOW=" + dir.file("no-window")});
        EXPECT_EQ(run.status, 1) << c.name;
        EXPECT_EQ(run.err, replace_with(c.message, path)) << c.name;
        EXPECT_EQ(run.out, "") << c.name;
    }
}

// Cut anywhere before its rows, a BMP is told as truncated; fewer bytes than
// its "BM" are no BMP at all.
TEST(bmpload_refusal, a_bmp_cut_inside_its_headers_is_truncated) {
    const std::string good = bmp_bytes(good_picture());
    temp_dir dir;
    const std::string path = dir.file("picture.bmp");
    for (std::size_t length = 0; length <= 14 + 40; ++length) {
        write_file(path, good.substr(0, length));
        const run_result run = run_program({stage_bin("bmpload"), path}, "",
                                           {"BOARD_WINDOW=" + dir.file("no-window")});
        EXPECT_EQ(run.status, 1) << length;
        EXPECT_EQ(run.err, path + (length < 2 ? ": Not a BMP file\n" : ": Truncated BMP file\n"))
            << length;
    }
}

TEST(bmpload_refusal, an_accepted_file_needs_a_window) {
    temp_dir dir;
    write_file(dir.file("picture.bmp"), bmp_bytes(good_picture()));
    const run_result run = run_program({stage_bin("bmpload"), dir.file("picture.bmp")}, "",
                                       {"BOARD_WINDOW=" + dir.file("no-window")});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "bmpload: window " + dir.file("no-window") +
                           ": no such window (boardsim serves one)\n");
}

TEST(bmpload_refusal, a_folder_gets_the_systems_reason) {
    temp_dir dir;
    const run_result run = run_program({stage_bin("bmpload"), dir.path}, "",
                                       {"BOARD_WINDOW=" + dir.file("no-window")});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, dir.path + ": " + std::strerror(EISDIR) + "\n");
    EXPECT_EQ(run.out, "");
}

struct argument_case {
    std::vector<std::string> args;
    int status;
    std::string out_start; // what standard output begins with
    std::string err;
};

// --help, -h and --version count only as the one argument; otherwise the
// first argument is the picture's path as typed and the rest is ignored.
TEST(bmpload_arguments, ask_for_help_or_the_version_only_standing_alone) {
    const std::string missing = ": " + std::string(std::strerror(ENOENT)) + "\n";
    const std::vector<argument_case> cases = {
        {{"--help"}, 0, "usage: bmpload FILE.BMP\n", ""},
        {{"-h"}, 0, "usage: bmpload FILE.BMP\n", ""},
        {{"--version"}, 0, "bmpload " + std::string(TOOLS_RELEASE) + "\n" + TOOLS_NOTICE, ""},
        {{"--help", "x"}, 1, "", "--help" + missing},
        {{"--version", "x"}, 1, "", "--version" + missing},
        {{"/nonexistent/a.bmp", "--help"}, 1, "", "/nonexistent/a.bmp" + missing},
    };
    temp_dir dir;
    for (const argument_case& c : cases) {
        std::vector<std::string> argv = {stage_bin("bmpload")};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const run_result run = run_program(argv, "", {"BOARD_WINDOW=" + dir.file("no-window")});
        EXPECT_EQ(run.status, c.status) << c.args[0];
        EXPECT_EQ(run.out.rfind(c.out_start, 0), 0u) << run.out;
        EXPECT_EQ(run.out.empty(), c.out_start.empty()) << run.out;
        EXPECT_EQ(run.err, c.err) << c.args[0];
    }
}

} // namespace
