#include "link/ring.h"
#include "platform/linux/doorbell.h"

#include "tests/support/board_double.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace {

using namespace boardtools;
using namespace std::chrono_literals;

struct ring_test : ::testing::Test {
    board_double board;
    pc_link link = board.link(put_policy::waiting);
};

TEST_F(ring_test, empty_reply_ring_gives_link_empty_and_changes_nothing) {
    board.at(OUT_HEAD) = board.at(OUT_TAIL) = 77;
    board.at(ERR_HEAD) = board.at(ERR_TAIL) = 200;
    EXPECT_EQ(link_get_out(link), LINK_EMPTY);
    EXPECT_EQ(link_get_err(link), LINK_EMPTY);
    EXPECT_EQ(board.at(OUT_HEAD), 77);
    EXPECT_EQ(board.at(OUT_TAIL), 77);
    EXPECT_EQ(board.at(ERR_HEAD), 200);
    EXPECT_EQ(board.at(ERR_TAIL), 200);
}

TEST_F(ring_test, reply_bytes_come_back_as_0_to_255_oldest_first) {
    board.answer_out(std::string("\xff\x00\x41", 3));
    board.answer_err("\xfe");
    EXPECT_EQ(link_get_out(link), 255);
    EXPECT_EQ(link_get_out(link), 0);
    EXPECT_EQ(link_get_out(link), 0x41);
    EXPECT_EQ(link_get_out(link), LINK_EMPTY);
    EXPECT_EQ(link_get_err(link), 0xfe);
    EXPECT_EQ(link_get_err(link), LINK_EMPTY);
    EXPECT_EQ(board.at(OUT_TAIL), 3);
    EXPECT_EQ(board.at(ERR_TAIL), 1);
}

TEST_F(ring_test, reply_ring_with_head_0_and_tail_255_holds_one_byte_in_slot_255) {
    board.at(OUT_HEAD) = 0;
    board.at(OUT_TAIL) = 255;
    board.at(OUT_RING + 255) = 0x5a;
    EXPECT_EQ(link_get_out(link), 0x5a);
    EXPECT_EQ(board.at(OUT_TAIL), 0);
    EXPECT_EQ(link_get_out(link), LINK_EMPTY);
}

TEST_F(ring_test, put_wraps_from_slot_255_to_slot_0) {
    for (put_policy policy : {put_policy::waiting, put_policy::immediate}) {
        pc_link link = board.link(policy);
        board.at(CMD_HEAD) = board.at(CMD_TAIL) = 255;
        link_put_string(link, "ab");
        EXPECT_EQ(board.at(CMD_RING + 255), 'a');
        EXPECT_EQ(board.at(CMD_RING + 0), 'b');
        EXPECT_EQ(board.at(CMD_HEAD), 1);
        EXPECT_EQ(board.take_commands(), "ab");
    }
}

TEST_F(ring_test, put_string_advances_head_by_its_length_modulo_256_and_puts_no_nul) {
    for (put_policy policy : {put_policy::waiting, put_policy::immediate}) {
        pc_link link = board.link(policy);
        board.at(CMD_HEAD) = board.at(CMD_TAIL) = 250;
        board.at(CMD_RING + 2) = 0xee;
        link_put_string(link, "DI 1\n\n\n\n");
        EXPECT_EQ(board.at(CMD_HEAD), 2);
        EXPECT_EQ(board.at(CMD_RING + 2), 0xee) << "nothing past the text is written";
        EXPECT_EQ(board.take_commands(), "DI 1\n\n\n\n");
        link_put_string(link, "");
        EXPECT_EQ(board.at(CMD_HEAD), 2);
    }
}

TEST_F(ring_test, put_bytes_sends_every_byte_and_a_count_of_0_changes_nothing) {
    const std::uint8_t bytes[] = {0x00, 0xd9, 0xff, 0x0a};
    link.commands.put_bytes(0, bytes);
    EXPECT_EQ(board.at(CMD_HEAD), 0);
    EXPECT_EQ(board.at(CMD_RING), 0);
    link.commands.put_bytes(4, bytes);
    EXPECT_EQ(board.take_commands(), std::string("\x00\xd9\xff\x0a", 4));
}

// Moves cmd_tail on by one after a pause, as a board that was slow to read would.
std::thread board_reads_one_byte_later(board_double& board, std::atomic<bool>& read) {
    return std::thread([&board, &read] {
        std::this_thread::sleep_for(50ms);
        read = true;
        reinterpret_cast<volatile std::uint8_t&>(board.at(CMD_TAIL)) = board.at(CMD_TAIL) + 1;
    });
}

TEST_F(ring_test, waiting_put_on_a_full_ring_stores_at_once_and_publishes_after_the_board_reads) {
    board.at(CMD_HEAD) = 255; // 255 unread bytes: full
    board.at(CMD_TAIL) = 0;
    std::atomic<bool> read{false};
    std::thread slow_board = board_reads_one_byte_later(board, read);
    link_put_byte(link, 0x42);
    EXPECT_TRUE(read) << "head advanced before the board made room";
    slow_board.join();
    EXPECT_EQ(board.at(CMD_RING + 255), 0x42);
    EXPECT_EQ(board.at(CMD_HEAD), 0);
}

TEST_F(ring_test, immediate_put_on_a_full_ring_waits_instead_of_overrunning_it) {
    pc_link link = board.link(put_policy::immediate);
    board.at(CMD_HEAD) = 100;
    board.at(CMD_TAIL) = 101;
    std::atomic<bool> read{false};
    std::thread slow_board = board_reads_one_byte_later(board, read);
    link_put_byte(link, 0x42);
    EXPECT_TRUE(read) << "a publish onto a full ring would make it look empty";
    slow_board.join();
    EXPECT_EQ(board.at(CMD_RING + 100), 0x42);
    EXPECT_EQ(board.at(CMD_HEAD), 101);
}

// Where no board memory answers (ROM, or nothing at all), the head the PC
// published does not come back: the next put ends the program at once.
TEST(put_into_lost_writes, a_head_other_than_the_one_published_ends_the_program) {
    for (const put_policy policy : {put_policy::waiting, put_policy::immediate}) {
        board_double board;
        pc_link link = board.link(policy);
        link_put_byte(link, 'a');
        board.at(CMD_HEAD) = 0; // the memory did not keep the 1 written
        EXPECT_EXIT(link_put_byte(link, 'b'), ::testing::ExitedWithCode(1),
                    "^test: window .*: no board memory answers there\n$");
    }
}

// The board's look at the command ring each time a put publishes, through the
// publish hook, which a put calls right after it stores the head: the byte
// in the slot before the head then, and the ring read at once so that it
// never fills. After lose_head_at publishes the memory forgets the head.
struct publish_watch {
    explicit publish_watch(board_double& board, std::size_t lose_head_at = SIZE_MAX)
        : board(board), lose_head_at(lose_head_at) {}

    board_double& board;
    std::size_t lose_head_at;
    std::string seen;

    publish_hook hook() {
        return {[](void* self) { static_cast<publish_watch*>(self)->look(); }, this};
    }
    void look() {
        const std::uint8_t head = board.at(CMD_HEAD);
        seen += static_cast<char>(board.at(CMD_RING + static_cast<std::uint8_t>(head - 1)));
        board.at(CMD_TAIL) = head;
        if (seen.size() == lose_head_at)
            board.at(CMD_HEAD) = static_cast<std::uint8_t>(head + 7);
    }
};

// A block longer than the ring, from slot 250 on, as bmpload's rows go: the
// head moves one slot a byte, each slot written before the head passes it.
TEST(put_publishing, each_byte_of_a_block_is_in_its_slot_when_the_head_passes_it) {
    std::string block;
    for (int i = 0; i < 300; ++i)
        block += static_cast<char>('a' + i % 26);
    for (const put_policy policy : {put_policy::waiting, put_policy::immediate}) {
        board_double board;
        board.at(CMD_HEAD) = board.at(CMD_TAIL) = 250;
        publish_watch watch(board);
        pc_link link(window_bytes(board.memory.data(), watch.hook()), policy, "test");
        link_put_string(link, block);
        EXPECT_EQ(watch.seen, block);
    }
}

TEST(put_into_lost_writes, a_head_lost_inside_a_block_ends_the_program) {
    for (const put_policy policy : {put_policy::waiting, put_policy::immediate}) {
        board_double board;
        publish_watch watch(board, 5);
        pc_link link(window_bytes(board.memory.data(), watch.hook()), policy, "test");
        EXPECT_EXIT(link_put_string(link, "a block of rows"), ::testing::ExitedWithCode(1),
                    "^test: window .*: no board memory answers there\n$");
    }
}

} // namespace

namespace {

// The board's answers waiting for room, as the emulator queues them.
struct byte_queue {
    std::string bytes;
    bool empty() const { return bytes.empty(); }
    std::uint8_t front() const { return static_cast<std::uint8_t>(bytes.front()); }
    void pop() { bytes.erase(0, 1); }
};

TEST_F(ring_test, the_boards_ends_take_what_the_head_shows_and_place_only_what_fits) {
    board.at(CMD_HEAD) = board.at(CMD_TAIL) = 254;
    link_put_string(link, "abc");
    command_reader commands(board.shared);
    ASSERT_EQ(commands.unread(), 3u);
    std::uint8_t taken[3];
    commands.take(taken, 3);
    EXPECT_EQ(std::string(taken, taken + 3), "abc");
    EXPECT_EQ(board.at(CMD_TAIL), 1);
    EXPECT_EQ(commands.unread(), 0u);

    byte_queue answers{std::string(300, 'x')};
    const reply_writer out(board.shared, OUTPUT_RING);
    EXPECT_TRUE(out.place(answers));
    EXPECT_EQ(answers.bytes.size(), 300u - 255u) << "one slot always stays free";
    EXPECT_FALSE(out.place(answers)) << "a full ring takes nothing and does not wait";
    EXPECT_EQ(link_get_out(link), 'x');
    EXPECT_TRUE(out.place(answers));
    EXPECT_EQ(answers.bytes.size(), 300u - 256u);
    EXPECT_EQ(link_get_err(link), LINK_EMPTY) << "the error ring is another ring";
}

// The doorbell of a window file: a put wakes a board asleep on it at once,
// and costs a board that is awake nothing but the look.
TEST(put_doorbell, a_put_wakes_a_board_asleep_on_the_doorbell) {
    board_double board;
    std::uint32_t word = 0;
    const doorbell bell(&word);
    pc_link link(window_bytes(board.memory.data(), bell.publisher()), put_policy::waiting, "test");
    link_put_byte(link, 'a');
    EXPECT_EQ(word, 0u) << "an awake board is not woken";

    std::atomic<bool> woke = false;
    std::thread sleeper([&] {
        bell.arm();
        bell.sleep(60s);
        woke = true;
    });
    while (std::atomic_ref<std::uint32_t>(word).load() == 0)
        std::this_thread::yield();
    const auto put = std::chrono::steady_clock::now();
    link_put_byte(link, 'b');
    sleeper.join();
    EXPECT_TRUE(woke);
    EXPECT_LT(std::chrono::steady_clock::now() - put, 30s) << "slept through the put";
    EXPECT_EQ(word, 0u);
    EXPECT_EQ(board.take_commands(), "ab");
}

} // namespace
