#include "boardcmd/hex_command.h"

#include "link/ring.h"
#include "tests/support/board_double.h"
#include "tests/support/captured_output.h"

#include <gtest/gtest.h>

namespace {

using namespace boardtools;

struct hex_case {
    std::string after_star; // the line's characters after its "*", "\n" added by the test
    std::string bytes;      // what goes between "CX\n" and "CA\n"
    std::string echo;       // the echo line, "\n" added by the test
};

TEST(hex_command, digits_pair_up_by_position_and_go_between_cx_and_ca) {
    const std::string digits126(126, 'a');
    const std::string digits125 = std::string(124, '1') + "f";
    std::string bytes63_of_aa(63, '\xaa'), echo63_of_aa;
    for (int i = 0; i < 63; ++i)
        echo63_of_aa += "aa ";
    std::string bytes63_ending_0f(62, '\x11'), echo63_ending_0f;
    bytes63_ending_0f += '\x0f';
    for (int i = 0; i < 62; ++i)
        echo63_ending_0f += "11 ";
    echo63_ending_0f += "0f ";
    const hex_case cases[] = {
        {"12 3a b", "\x12\x3a\x0b", "12 3a 0b "},
        {"1 23", "\x12\x03", "12 03 "},
        {"DEADbeef", "\xde\xad\xbe\xef", "de ad be ef "},
        {"0x7f", "\x07\x0f", "07 0f "},
        {"x=fe", "\xfe", "fe "},
        {"hello", "\x0e", "0e "},
        {"7", "\x07", "07 "},
        {"nothing", "", ""},
        {"", "", ""},
        {"00 0a 43 41 0a", std::string("\x00\x0a\x43\x41\x0a", 5), "00 0a 43 41 0a "},
        {"\x01\t1\x80\xff"
         "2\x7f",
         "\x12", "12 "},
        {digits126, bytes63_of_aa, echo63_of_aa},
        {digits125, bytes63_ending_0f, echo63_ending_0f},
    };
    for (const hex_case& c : cases) {
        board_double board;
        pc_link link = board.link(put_policy::immediate);
        const std::string line = "*" + c.after_star + "\n";
        EXPECT_EQ(standard_output_of([&] { send_hex_command(link, line.c_str()); }), c.echo + "\n")
            << line;
        EXPECT_EQ(board.take_commands(), "CX\n" + c.bytes + "CA\n") << line;
    }
}

TEST(hex_command, answers_waiting_before_the_line_show_as_text_after_cx) {
    board_double board;
    pc_link link = board.link(put_policy::immediate);
    board.answer_out("OK");
    board.answer_err("E");
    EXPECT_EQ(standard_output_of([&] { send_hex_command(link, "*12\n"); }),
              "Out: OK\nErr: E\n12 \n");
}

} // namespace
