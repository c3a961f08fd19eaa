#include "boardcmd/console.h"

#include "link/ring.h"
#include "tests/support/board_double.h"
#include "tests/support/captured_output.h"
#include "tests/support/text_input.h"

#include <cerrno>
#include <gtest/gtest.h>

namespace {

using namespace boardtools;

const std::string PROMPT = "Enter command (! to quit; start with * for hex cmd)\n";

struct console_run {
    int status;
    std::string sent; // every byte that reached the command ring
    int prompts;
    std::string shown; // standard output less the prompts
};

console_run run_on(const std::string& input) {
    board_double board;
    pc_link link = board.link(put_policy::immediate);
    text_input in(input);
    console_run run{};
    std::string out = standard_output_of([&] { run.status = run_console(in, link); });
    for (auto at = out.find(PROMPT); at != std::string::npos; at = out.find(PROMPT)) {
        out.erase(at, PROMPT.size());
        ++run.prompts;
    }
    run.shown = out;
    run.sent = board.take_commands();
    return run;
}

struct console_case {
    const char* name;
    std::string input;
    std::string sent;
    int prompts;
};

TEST(console, lines_are_cut_judged_and_sent_as_read) {
    const std::string l126(126, 'x'), l127(127, 'y'), l200(200, 'z');
    const console_case cases[] = {
        {"text line goes whole, newline included", "DI 1\n!\n", "DI 1\n", 2},
        {"an empty line is the single byte 0x0a", "\n!\n", "\n", 2},
        {"! anywhere ends before anything of its line", "ab!cd\nDI 1\n", "", 1},
        {"! in a * line ends too", "*12!\n", "", 1},
        {"* only in the first position selects hex", " *12\n!\n", " *12\n", 2},
        {"126 characters and the newline are taken whole", l126 + "\n!\n", l126 + "\n", 2},
        {"127 characters: cut, then the newline alone", l127 + "\n!\n", l127 + "\n", 3},
        {"200 characters: 127, then 73 with the newline", l200 + "\n!\n", l200 + "\n", 3},
        {"a ! in the second piece ends after the first", l127 + "!\n", l127, 2},
        {"a long * line: first piece hex, the rest text", "*" + std::string(126, '1') + "ab\n!\n",
         "CX\n" + std::string(63, '\x11') + "CA\nab\n", 3},
        {"carriage returns are dropped", "a\r\nb\rc\r\n!\n", "a\nbc\n", 3},
        {"the last line may lack its newline", "DI 0\nST", "DI 0\nST", 3},
        {"Ctrl-Z ends the input",
         "ab\x1a"
         "cd\n!\n",
         "ab", 2},
        {"a NUL ends the text of its line", std::string("ab\0c!\nd\n", 8), "abd\n", 3},
        {"the end of input ends the console", "", "", 1},
    };
    for (const console_case& c : cases) {
        const console_run run = run_on(c.input);
        EXPECT_EQ(run.status, 0) << c.name;
        EXPECT_EQ(run.sent, c.sent) << c.name;
        EXPECT_EQ(run.prompts, c.prompts) << c.name;
    }
}

TEST(console, a_read_error_is_reported_and_ends_with_status_1) {
    board_double board;
    pc_link link = board.link(put_policy::immediate);
    text_input in("", EISDIR);
    captured_output err(STDERR_FILENO);
    standard_output_of([&] { EXPECT_EQ(run_console(in, link), 1); });
    EXPECT_EQ(err.taken(), "boardcmd: cannot read standard input: Is a directory\n");
    EXPECT_EQ(board.take_commands(), "") << "nothing is sent after a failed read";
}

} // namespace
