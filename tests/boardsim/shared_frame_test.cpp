// The frame that boardsim shares with its view: the view takes the frame as
// boardsim handed it over, whole, with the rows changed since its last take,
// however the two sides' turns fall.
#include "boardsim/shared_frame.h"

#include <atomic>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <unistd.h>

using namespace boardtools;

namespace {

void feed(board& model, const std::string& bytes) {
    model.feed(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

// Row y, width pixels from column 0, all of them value; the board must be in binary mode.
void write_row(board& model, int y, int width, std::uint8_t value) {
    const int last = width - 1;
    std::string packet = {'\xd9', static_cast<char>(y & 0xff),    static_cast<char>(y >> 8),   0,
                          0,      static_cast<char>(last & 0xff), static_cast<char>(last >> 8)};
    // Runs of one value: 0x00 + n - 1 repeats the byte after it n times (n <= 128).
    for (int left = width; left > 0; left -= 128) {
        packet += static_cast<char>(std::min(left, 128) - 1);
        packet += static_cast<char>(value);
    }
    feed(model, packet);
}

struct shared_pair {
    shared_pair() {
        const result<int> descriptor = writer.create();
        if (!descriptor)
            return;
        mapped = static_cast<bool>(reader.map(descriptor.value()));
        close(descriptor.value());
    }
    frame_sharing writer;
    frame_reader reader;
    bool mapped = false;
};

std::vector<std::uint8_t> filled(int width, std::uint8_t value) {
    return std::vector<std::uint8_t>(static_cast<std::size_t>(width), value);
}

TEST(shared_frame, takes_the_rows_changed_since_the_last_take) {
    shared_pair shared;
    ASSERT_TRUE(shared.mapped);
    board model;
    feed(model, "LUT 7 1,2,3\nCX\n");
    for (int y = 0; y < 4; ++y)
        write_row(model, y, 8, 1);
    shared.writer.hand_over(model);
    frame_copy copy;
    ASSERT_TRUE(shared.reader.take(copy));
    EXPECT_EQ(copy.state.width, 8);
    EXPECT_EQ(copy.state.height, 4);
    EXPECT_EQ(copy.state.rows_received, 4u);
    EXPECT_EQ(copy.state.mode, board_mode::binary);
    EXPECT_EQ(copy.state.palette[7].blue, 3);
    EXPECT_EQ(std::pair(copy.changed_low, copy.changed_high), std::pair(0, 4));
    EXPECT_EQ(copy.rows[3], filled(8, 1));

    write_row(model, 2, 8, 5);
    shared.writer.hand_over(model);
    ASSERT_TRUE(shared.reader.take(copy));
    EXPECT_EQ(std::pair(copy.changed_low, copy.changed_high), std::pair(2, 3));
    EXPECT_EQ(copy.rows[2], filled(8, 5));
    EXPECT_EQ(copy.rows[1], filled(8, 1));

    // Nothing handed over since: nothing changed.
    ASSERT_TRUE(shared.reader.take(copy));
    EXPECT_EQ(copy.changed_low, copy.changed_high);

    // A wider row and one past a gap: every row is taken at the new width,
    // the gap's row as the frame holds it (0).
    write_row(model, 5, 12, 9);
    shared.writer.hand_over(model);
    ASSERT_TRUE(shared.reader.take(copy));
    EXPECT_EQ(std::pair(copy.changed_low, copy.changed_high), std::pair(0, 6));
    std::vector<std::uint8_t> widened = filled(12, 1);
    std::fill(widened.begin() + 8, widened.end(), 0);
    EXPECT_EQ(copy.rows[0], widened);
    EXPECT_EQ(copy.rows[4], filled(12, 0));
    EXPECT_EQ(copy.rows[5], filled(12, 9));
}

// boardsim writes generation after generation, each of its rows all of one
// value, while the view takes: every take that succeeds is one generation.
TEST(shared_frame, never_gives_a_torn_frame_while_boardsim_writes) {
    constexpr int SIDE = 256;
    constexpr int GENERATIONS = 400;
    shared_pair shared;
    ASSERT_TRUE(shared.mapped);
    std::atomic<bool> written{false};
    std::thread boardsim([&] {
        board model;
        feed(model, "CX\n");
        for (int generation = 1; generation <= GENERATIONS; ++generation) {
            for (int y = 0; y < SIDE; ++y)
                write_row(model, y, SIDE, static_cast<std::uint8_t>(generation));
            shared.writer.hand_over(model);
        }
        written = true;
    });
    frame_copy copy;
    int whole = 0;
    int mixed = 0;
    while (!written) {
        if (!shared.reader.take(copy) || copy.state.height == 0)
            continue;
        ++whole;
        const auto generation =
            static_cast<std::uint8_t>(copy.state.rows_received / static_cast<unsigned>(SIDE));
        for (const auto& row : copy.rows)
            mixed += row != filled(SIDE, generation);
    }
    boardsim.join();
    EXPECT_EQ(mixed, 0) << "rows of another generation in " << whole << " takes";
    ASSERT_TRUE(shared.reader.take(copy));
    EXPECT_EQ(copy.rows[SIDE - 1], filled(SIDE, static_cast<std::uint8_t>(GENERATIONS)));
}

} // namespace
