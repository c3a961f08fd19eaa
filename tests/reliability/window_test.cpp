// Attacks on the window: each of the three programs must refuse, in one line
// and before it does anything else, a window that someone else could reach
// or that is not what it seems; and the default window is the user's own.
#include "ground/window_layout.h"
#include "platform/linux/window_map.h"
#include "tests/support/board_run.h"
#include "tests/support/process.h"
#include "tests/support/spawned.h"

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace boardtools;

namespace {

namespace fs = std::filesystem;

void make_window(const std::string& path, std::size_t size, mode_t mode) {
    write_file(path, std::string(size, '\0'));
    chmod(path.c_str(), mode);
}

struct attack {
    const char* name;
    const char* reason; // as the refusal names it
    // Lays out the window at path; false when this user cannot (another owner needs root).
    bool (*lay_out)(const temp_dir& dir, const std::string& path);
};

const attack ATTACKS[] = {
    {"a symlink to a good window", "a symbolic link",
     [](const temp_dir& dir, const std::string& path) {
         make_window(dir.file("real"), WINDOW_SIZE, 0600);
         return symlink(dir.file("real").c_str(), path.c_str()) == 0;
     }},
    {"a symlink planted where nothing is yet", "a symbolic link",
     [](const temp_dir& dir, const std::string& path) {
         return symlink(dir.file("planted").c_str(), path.c_str()) == 0;
     }},
    {"a FIFO", "not a regular file",
     [](const temp_dir&, const std::string& path) { return mkfifo(path.c_str(), 0600) == 0; }},
    {"a folder", "not a regular file",
     [](const temp_dir&, const std::string& path) { return mkdir(path.c_str(), 0700) == 0; }},
    {"another user's file", "owned by another user",
     [](const temp_dir&, const std::string& path) {
         make_window(path, WINDOW_SIZE, 0600);
         return chown(path.c_str(), geteuid() + 1, static_cast<gid_t>(-1)) == 0;
     }},
    {"writable by the group", "writable by group or others",
     [](const temp_dir&, const std::string& path) {
         make_window(path, WINDOW_SIZE, 0620);
         return true;
     }},
    {"writable by others", "writable by group or others",
     [](const temp_dir&, const std::string& path) {
         make_window(path, WINDOW_SIZE, 0602);
         return true;
     }},
    {"a second hard link to a good window", "has another hard link",
     [](const temp_dir& dir, const std::string& path) {
         make_window(dir.file("other"), WINDOW_SIZE, 0600);
         return link(dir.file("other").c_str(), path.c_str()) == 0;
     }},
    {"773 bytes", "shorter than 774 bytes",
     [](const temp_dir&, const std::string& path) {
         make_window(path, WINDOW_SIZE - 1, 0600);
         return true;
     }},
};

// How each program is given the window; boardsim would run touch once it had one.
struct program {
    const char* name;
    std::vector<std::string> (*argv)(const temp_dir& dir, const std::string& window);
    std::string input;
};

const program PROGRAMS[] = {
    {"bmpload",
     [](const temp_dir& dir, const std::string&) {
         return std::vector<std::string>{stage_bin("bmpload"), dir.file("picture.bmp")};
     },
     ""},
    {"boardcmd",
     [](const temp_dir&, const std::string&) {
         return std::vector<std::string>{stage_bin("boardcmd")};
     },
     "DI 1\n"},
    {"boardsim",
     [](const temp_dir& dir, const std::string& window) {
         return std::vector<std::string>{stage_bin("boardsim"), "--window", window, "--", "touch",
                                         dir.file("ran")};
     },
     ""},
};

// Everything in the folder with its mode, owner and content, so that any change shows.
std::string snapshot(const temp_dir& dir) {
    std::string seen;
    for (const auto& entry : fs::directory_iterator(dir.path)) {
        struct stat st {};
        lstat(entry.path().c_str(), &st);
        // Appended piece by piece: g++ 12 warns falsely on the chain of + for strings.
        seen.append(entry.path().filename().string())
            .append(" ")
            .append(std::to_string(st.st_mode))
            .append(" ")
            .append(std::to_string(st.st_uid));
        if (S_ISREG(st.st_mode))
            seen.append(" ").append(read_file(entry.path()));
        seen.append("\n");
    }
    return seen;
}

TEST(window_attack, is_refused_by_every_program_in_one_line_and_nothing_changes) {
    for (const program& p : PROGRAMS) {
        for (const attack& a : ATTACKS) {
            temp_dir dir;
            write_file(dir.file("picture.bmp"), bmp_bytes(small_picture()));
            const std::string window = dir.file("window");
            if (!a.lay_out(dir, window))
                continue;
            const std::string before = snapshot(dir);
            const run_result run =
                run_program(p.argv(dir, window), p.input, {"BOARD_WINDOW=" + window});
            const std::string what = std::string(p.name) + ", " + a.name;
            EXPECT_EQ(run.status, 1) << what;
            EXPECT_EQ(run.err, std::string(p.name) + ": window " + window + ": " + a.reason + "\n")
                << what;
            EXPECT_EQ(run.out, "") << what;
            EXPECT_EQ(snapshot(dir), before) << what;
        }
    }
}

const std::string NO_WINDOW = ": no such window (boardsim serves one)\n";

TEST(default_window, is_board_window_in_the_runtime_folder_when_there_is_one) {
    temp_dir dir;
    temp_dir runtime;
    write_file(dir.file("picture.bmp"), bmp_bytes(small_picture()));
    const std::vector<std::string> env = {"BOARD_WINDOW=", "XDG_RUNTIME_DIR=" + runtime.path};
    const std::string window = runtime.file("board-window");
    const run_result load = run_program({stage_bin("bmpload"), dir.file("picture.bmp")}, "", env);
    EXPECT_EQ(load.err, "bmpload: window " + window + NO_WINDOW);
    const run_result console = run_program({stage_bin("boardcmd")}, "DI 1\n", env);
    EXPECT_EQ(console.err, "boardcmd: window " + window + NO_WINDOW);

    spawned board({stage_bin("boardsim")}, [&] {
        unsetenv("BOARD_WINDOW");
        setenv("XDG_RUNTIME_DIR", runtime.path.c_str(), 1);
    });
    // Looked for without a pause: the window appears whole, never too short
    // for a PC program started meanwhile.
    struct stat st {};
    const auto until = std::chrono::steady_clock::now() + HANG_GUARD;
    while (lstat(window.c_str(), &st) != 0)
        ASSERT_LT(std::chrono::steady_clock::now(), until) << "no window appeared";
    EXPECT_GE(st.st_size, static_cast<off_t>(WINDOW_SIZE));
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_uid, geteuid());
    const run_result served = run_program({stage_bin("boardcmd")}, "!\n", env);
    EXPECT_EQ(served.status, 0) << served.err;
    kill(board.pid, SIGTERM);
    EXPECT_EQ(board.wait_for_exit(), 0);
    EXPECT_TRUE(fs::exists(window)) << "the shared window is the user's to keep";
}

// Sets an environment variable of this process for a scope (nullptr: unset).
struct scoped_env {
    scoped_env(const char* name, const char* value) : name_(name) {
        const char* found = std::getenv(name);
        if (found != nullptr)
            saved_ = found;
        had_ = found != nullptr;
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~scoped_env() {
        if (had_)
            setenv(name_, saved_.c_str(), 1);
        else
            unsetenv(name_);
    }
    scoped_env(const scoped_env&) = delete;
    scoped_env& operator=(const scoped_env&) = delete;

  private:
    const char* name_;
    std::string saved_;
    bool had_ = false;
};

// A relative XDG_RUNTIME_DIR names another folder from every working folder:
// it is ignored, for the shared window (which every program computes alike)
// and for boardsim's private one, whose path the command is given.
TEST(default_window, ignores_a_relative_runtime_folder) {
    temp_dir dir;
    ASSERT_EQ(mkdir(dir.file("run").c_str(), 0700), 0);
    {
        const scoped_env runtime("XDG_RUNTIME_DIR", "run");
        const scoped_env chosen("BOARD_WINDOW", nullptr);
        EXPECT_EQ(window_path(), "/tmp/board-window-" + std::to_string(geteuid()));
    }
    const run_result run = run_program(
        {"/bin/sh", "-c", "cd \"$0\" && exec \"$1\" -- /bin/sh -c 'printf %s \"$BOARD_WINDOW\"'",
         dir.path, stage_bin("boardsim")},
        "", {"XDG_RUNTIME_DIR=run", "BOARD_WINDOW="});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.rfind("/tmp/boardsim-", 0), 0u) << run.out;
    EXPECT_TRUE(fs::is_empty(dir.file("run")));
}

// The first uid from 4242 on that names no user, for a window no one has.
uid_t unused_uid() {
    uid_t uid = 4242;
    while (getpwuid(uid) != nullptr)
        ++uid;
    return uid;
}

std::string tmp_window(uid_t uid) {
    return "/tmp/board-window-" + std::to_string(uid);
}

// The programs run as uid, with both variables unset; what they print on the
// error stream goes to err_path, opened before the uid changes.
int run_as(uid_t uid, const std::vector<std::string>& argv, const std::string& err_path) {
    spawned run(argv, [&] {
        const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int nothing = open("/dev/null", O_RDWR);
        dup2(nothing, 0);
        dup2(nothing, 1);
        dup2(err, 2);
        unsetenv("BOARD_WINDOW");
        unsetenv("XDG_RUNTIME_DIR");
        if (uid != geteuid() &&
            (setgroups(0, nullptr) != 0 || setgid(uid) != 0 || setuid(uid) != 0))
            _exit(126);
    });
    return run.wait_for_exit();
}

// The choice is checked in this process for this user, whose window in /tmp
// may be in use by any other run; a program is run only as a user no one is.
TEST(default_window, is_per_user_in_tmp_without_a_runtime_folder) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string saved_runtime = runtime != nullptr ? runtime : "";
    const char* chosen = std::getenv("BOARD_WINDOW");
    const std::string saved_chosen = chosen != nullptr ? chosen : "";
    unsetenv("XDG_RUNTIME_DIR");
    unsetenv("BOARD_WINDOW");
    EXPECT_EQ(window_path(), tmp_window(geteuid()));
    if (runtime != nullptr)
        setenv("XDG_RUNTIME_DIR", saved_runtime.c_str(), 1);
    if (chosen != nullptr)
        setenv("BOARD_WINDOW", saved_chosen.c_str(), 1);

    if (geteuid() != 0)
        GTEST_SKIP() << "running as a user that no one is needs root";
    const uid_t uid = unused_uid();
    if (fs::exists(fs::symlink_status(tmp_window(uid))))
        GTEST_SKIP() << tmp_window(uid) << " exists";
    temp_dir dir;
    // The clone, and the staged program in it, may be in a folder that only
    // its owner can enter: uid runs a copy that it can reach.
    const std::string program = dir.file("boardcmd");
    fs::copy_file(stage_bin("boardcmd"), program);
    fs::permissions(dir.path, fs::perms::group_exec | fs::perms::others_exec,
                    fs::perm_options::add);
    EXPECT_EQ(run_as(uid, {program}, dir.file("err")), 1);
    EXPECT_EQ(read_file(dir.file("err")), "boardcmd: window " + tmp_window(uid) + NO_WINDOW);
}

} // namespace
