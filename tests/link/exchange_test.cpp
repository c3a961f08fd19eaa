#include "link/exchange.h"

#include "link/ring.h"
#include "tests/support/board_double.h"
#include "tests/support/captured_output.h"

#include <gtest/gtest.h>

namespace {

using namespace boardtools;

struct exchange_test : ::testing::Test {
    board_double board;
    pc_link link = board.link(put_policy::waiting);
};

TEST_F(exchange_test, text_echo_cases) {
    struct echo_case {
        const char* name;
        std::string out, err, shown;
    };
    const echo_case cases[] = {
        {"both rings empty print nothing", "", "", ""},
        {"only the error ring", "", "ERR x", "Err: ERR x\n"},
        {"output before error", "OK", "bad", "Out: OK\nErr: bad\n"},
        {"an answer ending in a line feed leaves an empty line", "ST ok\n", "", "Out: ST ok\n\n"},
        {"control bytes, 0x00 and 0xff unchanged", std::string("\x01\x00\xff\r", 4), "",
         std::string("Out: \x01\x00\xff\r\n", 10)},
    };
    for (const echo_case& c : cases) {
        board.answer_out(c.out);
        board.answer_err(c.err);
        EXPECT_EQ(standard_output_of([&] { send_command(link, "DI 1\n"); }), c.shown) << c.name;
        EXPECT_EQ(board.take_commands(), "DI 1\n") << c.name;
    }
}

TEST_F(exchange_test, hex_echo_writes_two_digits_per_byte_on_one_line) {
    board.answer_out(std::string("\x00\x0a\xff", 3));
    board.answer_err("\x7f");
    const std::uint8_t packet[] = {0xd9, 0x00};
    EXPECT_EQ(standard_output_of([&] { send_block(link, 2, packet); }), "Out: 000aff\nErr: 7f\n");
    EXPECT_EQ(board.take_commands(), std::string("\xd9\x00", 2));
}

TEST_F(exchange_test, empty_block_puts_nothing_and_still_drains_both_rings) {
    board.answer_out("A");
    board.answer_err("B");
    EXPECT_EQ(standard_output_of([&] { send_block(link, 0, nullptr); }), "Out: 41\nErr: 42\n");
    EXPECT_EQ(board.at(CMD_HEAD), 0);
}

TEST_F(exchange_test, spaced_hex_echo_puts_a_space_after_every_byte) {
    board.answer_out("OK");
    EXPECT_EQ(standard_output_of([&] { drain_reply(link.out, "Out: ", echo_form::hex_spaced); }),
              "Out: 4f 4b \n");
}

TEST_F(exchange_test, binary_mode_switch_sends_cx_and_ca) {
    board.answer_out("hi");
    EXPECT_EQ(standard_output_of([&] {
                  set_binary_mode(link, 1);
                  set_binary_mode(link, 0);
              }),
              "Out: hi\n");
    EXPECT_EQ(board.take_commands(), "CX\nCA\n");
}

TEST_F(exchange_test, an_answer_that_arrives_after_the_drain_is_shown_by_the_next_send) {
    EXPECT_EQ(standard_output_of([&] { send_command(link, "ST\n"); }), "");
    board.answer_out("late");
    EXPECT_EQ(standard_output_of([&] { send_command(link, "DI 0\n"); }), "Out: late\n");
}

} // namespace
