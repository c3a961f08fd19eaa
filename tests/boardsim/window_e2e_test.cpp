// The window that boardsim serves: its own private one for a command, one
// named by --window or BOARD_WINDOW, made or refused, and the line that says
// which it serves alone.
#include "ground/window_layout.h"
#include "tests/boardsim/boardsim_run.h"
#include "tests/support/case_name.h"

#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <utmp.h>

using namespace boardtools;

namespace {

namespace fs = std::filesystem;

// The command itself prints the path and has stat report mode and size, because the window can
// only be looked at while boardsim still runs; afterwards only its absence can be checked. The
// output is the path, then a line made of 600, a colon and the size.
TEST(boardsim_private_window, is_made_for_the_command_alone_and_removed_after) {
    temp_dir runtime;
    const run_result result = boardsim(
        {"--", "sh", "-c", "printf '%s\\n' \"$BOARD_WINDOW\"; stat -c %a:%s \"$BOARD_WINDOW\""},
        {"XDG_RUNTIME_DIR=" + runtime.path});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    const std::string window = result.out.substr(0, result.out.find('\n'));
    // rfind with position 0 can match only at the very start, so this is a prefix test; the rest
    // of the folder's name is left open.
    EXPECT_EQ(window.rfind(runtime.path + "/boardsim-", 0), 0u) << window;
    EXPECT_EQ(result.out, window + "\n600:" + std::to_string(WINDOW_FILE_SIZE) + "\n");
    EXPECT_FALSE(fs::exists(window));
    EXPECT_TRUE(fs::is_empty(runtime.path)) << "the window's folder is left behind";
}

// Without room for the frame, the run ends in one line naming it, with its
// private window removed, before the command starts.
TEST(boardsim_private_window, is_removed_when_the_frame_memory_cannot_be_had) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer needs more address space than the limit leaves";
#endif
    // The limit is set in a shell that exec then replaces with boardsim, so it binds that process
    // and not the test's own. ulimit -v counts KiB: 16000 gives 16,384,000 bytes for the whole
    // address space.
    temp_dir runtime;
    // Room for the program, not for its 16 MB frame besides.
    const run_result result = run_program(
        {"/bin/sh", "-c", "ulimit -v 16000 && exec \"$0\" -- true", stage_bin("boardsim")}, "",
        {"XDG_RUNTIME_DIR=" + runtime.path});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "boardsim: frame memory: Cannot allocate memory\n");
    EXPECT_TRUE(fs::is_empty(runtime.path)) << "the window's folder is left behind";
}

TEST(boardsim_window, given_as_a_relative_path_reaches_the_command_as_an_absolute_one) {
    temp_dir dir;
    const run_result result = run_program(
        {"/bin/sh", "-c",
         "cd \"$1\" && exec \"$2\" --window w -- sh -c 'cd / && printf %s \"$BOARD_WINDOW\"'", "sh",
         dir.path, stage_bin("boardsim")},
        "");
    ASSERT_EQ(result.status, 0) << result.err;
    // The expected path has the folder's symbolic links resolved, so the comparison also holds
    // where the temporary folder is reached through a link.
    EXPECT_EQ(result.out, (fs::canonical(dir.path) / "w").string());
}

// A file system whose every block is taken, in a mount namespace of the test's own.
TEST(boardsim_window, made_on_a_full_file_system_gives_the_systems_reason) {
    // Tries the same namespaces with a command that does nothing, so that a host which forbids
    // them skips the test instead of failing it.
    if (run_program({"/usr/bin/unshare", "--user", "--map-root-user", "--mount", "true"}, "")
            .status != 0)
        GTEST_SKIP() << "needs unshare and user namespaces to mount a file system of its own";
    temp_dir dir;
    const std::string full = dir.file("full");
    fs::create_directory(full);
    // cat stops with an error once the last block is taken. Its message is dropped, since the
    // whole error text is compared below, and the semicolon lets boardsim start despite the
    // failure.
    const run_result result = run_program(
        {"/usr/bin/unshare", "--user", "--map-root-user", "--mount", "sh", "-c",
         "mount -t tmpfs -o size=16k tmpfs \"$1\" && cat /dev/zero >\"$1/fill\" 2>/dev/null; "
         "exec \"$2\" --window \"$1/window\" -- \"$3\" \"$4\"",
         "sh", full, stage_bin("boardsim"), RING_WRITER, hex("ST\n")},
        "");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "boardsim: window " + full + "/window: No space left on device\n");
}

TEST(boardsim_window, a_missing_one_is_created_with_mode_0600_and_kept) {
    temp_dir dir;
    const std::string window = dir.file("new");
    const run_result result = boardsim({"--window", window, "--", "true"});
    ASSERT_EQ(result.status, 0) << result.err;
    struct stat st {};
    // lstat does not follow a link, so the checks below concern what lies at the path itself.
    ASSERT_EQ(lstat(window.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_size, static_cast<off_t>(WINDOW_FILE_SIZE));
}

// The mode is set by chmod after the write because a mode given at creation passes through the
// umask: under 022, 0620 would become 0600 and the file would no longer be group writable.
void make_file(const std::string& path, std::size_t size, mode_t mode) {
    write_file(path, std::string(size, '\0'));
    chmod(path.c_str(), mode);
}

struct unsafe_window {
    const char* what;
    // Puts the object to be refused at path; dir is for cases that need a second file beside it.
    void (*make)(const temp_dir& dir, const std::string& path);
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// unsafe_window; failures then show the case's name instead of raw bytes.
void PrintTo(const unsafe_window& w, std::ostream* os) {
    *os << w.what;
}

struct unsafe_window_test : ::testing::TestWithParam<unsafe_window> {};

TEST_P(unsafe_window_test, is_refused_in_one_line_before_the_command_runs) {
    temp_dir dir;
    const std::string window = dir.file("window");
    GetParam().make(dir, window);
    // The command would leave the file "ran" behind, which is how a start despite the refusal
    // would show.
    const run_result result = boardsim({"--window", window, "--", "touch", dir.file("ran")});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err.rfind("boardsim: window " + window + ": ", 0), 0u) << result.err;
    // The first line end must also be the last character, so there is exactly one line. For empty
    // text both sides are npos and would agree; the prefix check above catches that case.
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
    EXPECT_FALSE(fs::exists(dir.file("ran")));
}

INSTANTIATE_TEST_SUITE_P(
    windows, unsafe_window_test,
    ::testing::Values(unsafe_window{"symlink",
                                    [](const temp_dir& dir, const std::string& path) {
                                        // The target has mode 0600 and WINDOW_SIZE bytes, so the
                                        // link is what sets this case apart.
                                        make_file(dir.file("real"), WINDOW_SIZE, 0600);
                                        fs::create_symlink(dir.file("real"), path);
                                    }},
                      unsafe_window{"fifo",
                                    [](const temp_dir&, const std::string& path) {
                                        // Opening one end of a FIFO can block until the other is
                                        // opened, and nothing here opens it: the refusal has to
                                        // come without such a wait.
                                        mkfifo(path.c_str(), 0600);
                                    }},
                      unsafe_window{"group writable",
                                    [](const temp_dir&, const std::string& path) {
                                        make_file(path, WINDOW_SIZE, 0620);
                                    }},
                      unsafe_window{"short",
                                    [](const temp_dir&, const std::string& path) {
                                        // One byte less than the other regular files here, with
                                        // mode 0600, so that only the length is at issue.
                                        make_file(path, WINDOW_SIZE - 1, 0600);
                                    }}),
    by_what{});

// Ctrl-C is offered only where it reaches boardsim: in its terminal's
// foreground, not without a terminal (nor in the background).
TEST(boardsim_alone, says_in_one_line_which_window_it_serves_and_how_to_stop_it) {
    temp_dir dir;
    const struct {
        std::vector<std::string> args;
        std::string board_window;
        bool on_terminal;
        std::string served;
    } cases[] = {{{"--window", dir.file("named")}, "", false, dir.file("named")},
                 {{}, dir.file("from-env"), false, dir.file("from-env")},
                 {{"--window", dir.file("foreground")}, "", true, dir.file("foreground")}};
    for (const auto& c : cases) {
        output_pipe err;
        int terminal = -1;
        int slave = -1;
        ASSERT_EQ(openpty(&terminal, &slave, nullptr, nullptr, nullptr), 0);
        const std::string board_window = c.board_window;
        started_boardsim run(dir, c.args, [&] {
            if (c.on_terminal) {
                login_tty(slave); // its own session, in the terminal's foreground
            } else {
                // A new session has no controlling terminal, so this case holds even when the
                // tests are started from one.
                setsid();
            }
            // This has to follow login_tty, which puts the terminal on standard input, output and
            // error; the other way round, the message would go to the terminal and not to the
            // pipe.
            err.as_stderr()();
            setenv("BOARD_WINDOW", board_window.c_str(), 1);
        });
        close(slave);
        const std::string offered = c.on_terminal ? "Ctrl-C or kill " : "kill ";
        EXPECT_EQ(err.read_line(), "boardsim: serving window " + c.served + "; stop with " +
                                       offered + std::to_string(run.pid));
        // Sent only after the line has been read, so boardsim has already announced its window
        // when the signal comes.
        kill(run.pid, SIGTERM);
        EXPECT_EQ(run.wait_for_exit(), 0);
        // Read after the exit, so that anything written while stopping counts too.
        EXPECT_EQ(err.read_rest(), "") << "only the one line";
        // Closed last, because closing this side hangs up the terminal and would send boardsim a
        // SIGHUP while it is still running.
        close(terminal);
    }
}

} // namespace
