// boardcmd as installed, against the emulator or against a window file that
// the test lays out itself.
#include "ground/window_layout.h"
#include "tests/support/process.h"
#include "tools_version.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace boardtools;

namespace {

const std::string PROMPT = "Enter command (! to quit; start with * for hex cmd)\n";

run_result console_through_emulator(const std::string& input, const std::string& record) {
    return run_program({stage_bin("boardsim"), "--record", record, "--", stage_bin("boardcmd")},
                       input);
}

// --help, -h and --version count only as the one argument; any other
// arguments are ignored, so the console starts and looks for its window.
TEST(boardcmd_arguments, ask_for_help_or_the_version_only_standing_alone) {
    temp_dir dir;
    const std::string no_window =
        "boardcmd: window " + dir.file("no-window") + ": no such window (boardsim serves one)\n";
    const struct {
        std::vector<std::string> args;
        int status;
        std::string out_start;
        std::string err;
    } cases[] = {
        {{"--help"}, 0, "usage: boardcmd\n", ""},
        {{"-h"}, 0, "usage: boardcmd\n", ""},
        {{"--version"}, 0, "boardcmd " + std::string(TOOLS_RELEASE) + "\n" + TOOLS_NOTICE, ""},
        {{"--help", "x"}, 1, "", no_window},
        {{"--version", "--help"}, 1, "", no_window},
        {{"anything"}, 1, "", no_window},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv = {stage_bin("boardcmd")};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const run_result run = run_program(argv, "!\n", {"BOARD_WINDOW=" + dir.file("no-window")});
        EXPECT_EQ(run.status, c.status) << c.args[0];
        EXPECT_EQ(run.out.rfind(c.out_start, 0), 0u) << run.out;
        EXPECT_EQ(run.out.empty(), c.out_start.empty()) << run.out;
        EXPECT_EQ(run.err, c.err) << c.args[0];
    }
}

TEST(boardcmd_e2e, the_ring_receives_text_lines_and_framed_hex_bytes_exactly) {
    temp_dir dir;
    const run_result run = console_through_emulator("ST\n*12 3a b\nDI 1\n!\n", dir.file("r.bin"));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(read_file(dir.file("r.bin")), "ST\nCX\n\x12\x3a\x0b"
                                            "CA\nDI 1\n");
    // The hex bytes are echoed on a line of their own, after the prompt or
    // after the answer to ST, which the board may place in time for the
    // look at the rings that entering binary mode makes.
    EXPECT_NE(run.out.find("\n12 3a 0b \n"), std::string::npos) << run.out;
}

TEST(boardcmd_e2e, long_lines_go_in_pieces_and_a_line_with_bang_sends_nothing) {
    temp_dir dir;
    const std::string line(200, 'q');
    const run_result run = console_through_emulator(
        line + "\n\n*" + std::string(130, '5') + "\nx!y\nDI 1\n", dir.file("r.bin"));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(read_file(dir.file("r.bin")),
              line + "\n\nCX\n" + std::string(63, '\x55') + "CA\n" + "5555\n");
}

// A window file laid out as a board would have left it.
struct window_file {
    temp_dir dir;
    std::string path = dir.file("window");
    std::string bytes = std::string(WINDOW_SIZE, '\0');

    void put_reply(std::size_t ring, std::size_t head, std::size_t tail, std::uint8_t start,
                   const std::string& text) {
        bytes[tail] = static_cast<char>(start);
        std::uint8_t at = start;
        for (char c : text)
            bytes[ring + at++] = c;
        bytes[head] = static_cast<char>(at);
    }
    void save(mode_t mode = 0600) {
        write_file(path, bytes);
        chmod(path.c_str(), mode);
    }
    std::uint8_t at(std::size_t offset) const { return static_cast<std::uint8_t>(bytes[offset]); }
};

TEST(boardcmd_e2e, answers_left_in_the_window_are_shown_by_the_next_run) {
    window_file window;
    window.bytes[CMD_HEAD] = window.bytes[CMD_TAIL] = static_cast<char>(253);
    window.put_reply(OUT_RING, OUT_HEAD, OUT_TAIL, 250, "left over");
    window.put_reply(ERR_RING, ERR_HEAD, ERR_TAIL, 0, "ERR x: y\n");
    window.save();
    const run_result run =
        run_program({stage_bin("boardcmd")}, "DI 1\n!\n", {"BOARD_WINDOW=" + window.path});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, PROMPT + "Out: left over\nErr: ERR x: y\n\n" + PROMPT);
    window.bytes = read_file(window.path);
    EXPECT_EQ(window.bytes.substr(CMD_RING + 253, 3) + window.bytes.substr(CMD_RING, 2), "DI 1\n");
    EXPECT_EQ(window.at(CMD_HEAD), 2);
    EXPECT_EQ(window.at(OUT_TAIL), window.at(OUT_HEAD));
    EXPECT_EQ(window.at(ERR_TAIL), window.at(ERR_HEAD));
}

TEST(boardcmd_e2e, unsafe_or_missing_windows_are_refused_before_anything_is_sent) {
    struct refusal {
        const char* reason;
        void (*lay_out)(window_file&);
    };
    const refusal cases[] = {
        {"no such window (boardsim serves one)", [](window_file&) {}},
        {"shorter than 774 bytes",
         [](window_file& w) {
             w.bytes.resize(773);
             w.save();
         }},
        {"writable by group or others", [](window_file& w) { w.save(0620); }},
        {"a symbolic link",
         [](window_file& w) {
             const std::string target = w.dir.file("target");
             write_file(target, w.bytes);
             chmod(target.c_str(), 0600);
             symlink(target.c_str(), w.path.c_str());
         }},
        {"not a regular file", [](window_file& w) { mkfifo(w.path.c_str(), 0600); }},
        {"not a regular file", [](window_file& w) { mkdir(w.path.c_str(), 0700); }},
        {"owned by another user",
         [](window_file& w) {
             w.save();
             if (chown(w.path.c_str(), geteuid() + 1, static_cast<gid_t>(-1)) != 0)
                 w.path.clear(); // only root can hand a file to someone else
         }},
    };
    for (const refusal& c : cases) {
        window_file window;
        c.lay_out(window);
        if (window.path.empty())
            continue;
        struct stat st {};
        const bool regular = lstat(window.path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
        const std::string before = regular ? read_file(window.path) : "";
        const run_result run =
            run_program({stage_bin("boardcmd")}, "DI 1\n", {"BOARD_WINDOW=" + window.path});
        EXPECT_EQ(run.status, 1) << c.reason;
        EXPECT_EQ(run.err, "boardcmd: window " + window.path + ": " + c.reason + "\n");
        EXPECT_EQ(run.out, "") << c.reason;
        if (regular) {
            EXPECT_EQ(read_file(window.path), before) << c.reason;
        }
    }
}

} // namespace
