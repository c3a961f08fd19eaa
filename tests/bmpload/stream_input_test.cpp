// bmpload reading its picture from a pipe or from its own standard input, as
// installed and under the emulator: the board must receive exactly what it
// receives for the same picture read from a regular file.
#include "tests/support/board_run.h"
#include "tests/support/process.h"

#include <gtest/gtest.h>

namespace {

struct delivery {
    const char* name;
    // A bash command line: "$1" is the picture's path, the rest the emulator
    // and bmpload, which takes the picture as the line says.
    const char* shell;
};

const delivery DELIVERIES[] = {
    // Not exec: the emulator must not become the parent of cat, whose end it
    // would take for its command's.
    {"a pipe as the named file", R"(p=$1; shift; "$@" <(cat "$p") </dev/null)"},
    {"standard input itself, a regular file", R"(p=$1; shift; exec "$@" /dev/stdin <"$p")"},
    {"standard input itself, a pipe", R"(p=$1; shift; cat "$p" | "$@" /dev/stdin)"},
};

// Runs boardsim --record -- bmpload in a session of its own, so that there is
// no controlling terminal to take keys from.
run_result load(const temp_dir& dir, const std::string& picture, const char* shell,
                std::string& record) {
    const std::string record_path = dir.file("record.bin");
    std::remove(record_path.c_str());
    const run_result run =
        run_program({"/usr/bin/setsid", "-w", "/bin/bash", "-c", shell, "bash", picture,
                     stage_bin("boardsim"), "--record", record_path, "--", stage_bin("bmpload")},
                    "");
    record = read_file(record_path);
    return run;
}

// Pictures whose rows begin elsewhere than right after the palette. The
// third byte of each file, a part of its ignored size field, is 27: keys read
// from the picture itself would end the rows after the third.
std::vector<std::pair<const char*, std::string>> pictures() {
    std::vector<std::pair<const char*, std::string>> made;
    const auto with_esc = [](std::string file) {
        file[2] = '\x1b';
        return file;
    };
    made.push_back({"rows right after the palette", with_esc(bmp_bytes(small_picture()))});
    bmp_fixture ahead = small_picture();
    ahead.pixel_offset += 300;
    made.push_back({"rows 300 bytes past the palette", with_esc(bmp_bytes(ahead))});
    bmp_fixture inside = small_picture();
    inside.palette.resize(16 * 4);
    inside.colours_used = 16;
    inside.pixel_offset = BMP_HEADERS_SIZE + 16 * 4;
    made.push_back(
        {"sixteen colours: rows inside the palette's 1024 bytes", with_esc(bmp_bytes(inside))});
    return made;
}

TEST(bmpload_stream, a_picture_that_cannot_seek_loads_as_from_a_regular_file) {
    temp_dir dir;
    const std::string path = dir.file("picture.bmp");
    for (const auto& [picture_name, bytes] : pictures()) {
        write_file(path, bytes);
        std::string expected;
        const run_result reference =
            load(dir, path, R"(p=$1; shift; exec "$@" "$p" </dev/null)", expected);
        ASSERT_EQ(reference.status, 0) << picture_name << "\n" << reference.err;
        ASSERT_EQ(expected.substr(expected.size() - 8), "CA\nDI 1\n") << picture_name;
        for (const delivery& d : DELIVERIES) {
            std::string record;
            const run_result run = load(dir, path, d.shell, record);
            EXPECT_EQ(run.status, 0) << picture_name << ", " << d.name << "\n" << run.err;
            EXPECT_EQ(run.err, "") << picture_name << ", " << d.name;
            EXPECT_TRUE(record == expected) << picture_name << ", " << d.name;
        }
    }
}

// A stream that ends inside its headers or its palette is refused as a file
// that short is, before anything is sent: the board's palette stays as it was.
TEST(bmpload_stream, a_pipe_that_ends_before_the_rows_sends_nothing) {
    temp_dir dir;
    const std::string whole = bmp_bytes(small_picture());
    const std::size_t cuts[] = {30, BMP_HEADERS_SIZE + 100, whole.size() - 32 - 1};
    const std::string path = dir.file("cut.bmp");
    for (const std::size_t length : cuts) {
        write_file(path, whole.substr(0, length));
        for (const delivery& d : {DELIVERIES[0], DELIVERIES[2]}) {
            std::string record;
            const run_result run = load(dir, path, d.shell, record);
            EXPECT_EQ(run.status, 1) << length << ", " << d.name;
            const std::string reported = run.err.substr(0, run.err.find(':'));
            EXPECT_EQ(reported.rfind("/dev/", 0), 0u) << length << ", " << d.name;
            EXPECT_EQ(run.err, reported + ": Truncated BMP file\n") << length << ", " << d.name;
            EXPECT_EQ(record, "") << length << ", " << d.name;
        }
    }
}

// A pipe that ends inside the rows: the row it cuts short is not sent, the
// load ends as after Esc, and the status says the file was truncated.
TEST(bmpload_stream, a_pipe_that_ends_inside_the_rows_ends_the_load) {
    temp_dir dir;
    const bmp_fixture picture = small_picture();
    const std::string whole = bmp_bytes(picture);
    struct cut_case {
        const char* name;
        std::size_t length;
        std::size_t packets_sent;
        int status;
    };
    const cut_case cases[] = {
        {"inside the second row", whole.size() - 3 * 8 + 2, 1, 1},
        {"only the last row's fill bytes missing", whole.size() - 3, 4, 0},
        {"the last row's last pixel missing", whole.size() - 4, 3, 1},
    };
    const std::string path = dir.file("cut.bmp");
    for (const cut_case& c : cases) {
        write_file(path, whole.substr(0, c.length));
        std::string record;
        const run_result run = load(dir, path, DELIVERIES[0].shell, record);
        EXPECT_EQ(run.status, c.status) << c.name;
        // The path as bash named the pipe, /dev/fd/N.
        const std::string reported = run.err.substr(0, run.err.find(':'));
        EXPECT_EQ(run.err, c.status == 0 ? "" : reported + ": Truncated BMP file\n") << c.name;
        EXPECT_EQ(reported.rfind(c.status == 0 ? "" : "/dev/fd/", 0), 0u) << c.name;
        std::vector<std::string> sent = small_picture_packets();
        sent.resize(c.packets_sent);
        EXPECT_TRUE(record == board_traffic(picture.palette, sent)) << c.name;
    }
}

} // namespace
