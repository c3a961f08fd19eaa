// A picture file cut short while bmpload is loading it, as when it is
// truncated while a slow board reads: the test plays that board on a window
// file and cuts the file while bmpload waits inside the first row's packet.
#include "link/ring.h"
#include "tests/reliability/test_board.h"
#include "tests/support/board_run.h"
#include "tests/support/process.h"
#include "tests/support/spawned.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace boardtools;

namespace {

constexpr int WIDTH = 1024;
constexpr int HEIGHT = 4;

// Rows in which no three neighbours are equal: each packet is longer than the ring.
bmp_fixture wide_picture() {
    return bmp_picture(WIDTH, HEIGHT, bmp_palette([](int k) {
                           return rgb{static_cast<std::uint8_t>(k), 0, 0};
                       }),
                       [](int x, int y) { return (x + y) % 2 == 0 ? x % 128 : 128 + y; });
}

TEST(cut_short, a_file_truncated_during_the_load_ends_the_rows_with_status_1) {
    test_board board;
    const bmp_fixture picture = wide_picture();
    const std::string picture_path = board.dir.file("picture.bmp");
    write_file(picture_path, bmp_bytes(picture));
    const std::string errors = board.dir.file("errors");
    spawned load({stage_bin("bmpload"), picture_path}, [&] {
        setenv("BOARD_WINDOW", board.path.c_str(), 1);
        dup2(open("/dev/null", O_RDONLY), 0);
        dup2(open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
    });
    // The first row has been read and its packet fills the ring: the rows
    // after it are not read yet.
    const std::string before_rows = lut_commands(picture.palette) + "DI 0\n" + "CX\n";
    ASSERT_TRUE(eventually([&] {
        if (board.received.size() < before_rows.size())
            board.receive();
        return board.received.size() >= before_rows.size() && board.ring_full();
    }));
    // The file now ends in the middle of the second row.
    ASSERT_EQ(truncate(picture_path.c_str(), BMP_HEADERS_SIZE + BMP_PALETTE_SIZE + WIDTH + 100), 0);
    int status = -1;
    ASSERT_TRUE(eventually([&] {
        board.receive();
        if (waitpid(load.pid, &status, WNOHANG) != load.pid)
            return false;
        board.receive();
        return true;
    }));
    load.pid = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_EQ(read_file(errors), picture_path + ": Truncated BMP file\n");
    const std::string expected_end = "CA\nDI 1\n";
    ASSERT_GT(board.received.size(), before_rows.size() + expected_end.size());
    EXPECT_EQ(board.received.substr(0, before_rows.size()), before_rows);
    EXPECT_EQ(board.received.substr(before_rows.size(), 3), std::string("\xD9\0\0", 3));
    EXPECT_EQ(board.received.size(),
              before_rows.size() + (7 + WIDTH + WIDTH / 128) + expected_end.size())
        << "only the first row's packet is sent";
    EXPECT_EQ(board.received.substr(board.received.size() - expected_end.size()), expected_end);
}

} // namespace
