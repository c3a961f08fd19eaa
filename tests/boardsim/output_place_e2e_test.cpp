// Where boardsim's outputs may go: refused before anything runs where they
// could not be written, or would be written through another user's link.
#include "tests/boardsim/boardsim_run.h"
#include "tests/support/case_name.h"

#include <filesystem>
#include <grp.h>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace boardtools;

namespace {

namespace fs = std::filesystem;

// The options are well formed and it is the opening that fails, hence status 1 and no usage line.
TEST(boardsim_record, that_cannot_be_opened_fails_in_one_line) {
    const run_result result = boardsim({"--record", "/nonexistent/r.bin", "--", "true"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "boardsim: record /nonexistent/r.bin: No such file or directory\n");
}

// make is a plain function pointer, so the cases' lambdas can capture nothing; the test hands it a
// fresh folder and gets back the path to pass. reason is what follows that path in boardsim's
// message.
struct output_place {
    const char* what;
    std::string (*make)(const temp_dir& dir); // the --png path, made ready
    std::string reason;
};

void PrintTo(const output_place& p, std::ostream* os) {
    *os << p.what;
}

struct unwritable_png_test : ::testing::TestWithParam<output_place> {};

// The command would leave a file named ran, so its absence shows that the refusal came first.
TEST_P(unwritable_png_test, is_refused_in_one_line_before_the_command_runs) {
    temp_dir dir;
    const std::string png = GetParam().make(dir);
    const run_result result = boardsim({"--png", png, "--", "touch", dir.file("ran")});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "boardsim: png " + png + ": " + GetParam().reason + "\n");
    EXPECT_FALSE(fs::exists(dir.file("ran")));
}

INSTANTIATE_TEST_SUITE_P(
    places, unwritable_png_test,
    ::testing::Values(output_place{"in a missing folder",
                                   [](const temp_dir& dir) { return dir.file("none/board.png"); },
                                   "No such file or directory"},
                      output_place{"a folder",
                                   [](const temp_dir& dir) {
                                       fs::create_directory(dir.file("board.png"));
                                       return dir.file("board.png");
                                   },
                                   "Is a directory"},
                      // Written through, it would make a file wherever it points.
                      output_place{"a link to a missing file",
                                   [](const temp_dir& dir) {
                                       // The target is relative, so it is looked up from the
                                       // link's own folder, where no pictures folder exists. The
                                       // message quotes the target as the link stores it.
                                       fs::create_symlink("pictures/board.png",
                                                          dir.file("board.png"));
                                       return dir.file("board.png");
                                   },
                                   "a symbolic link to a missing file (pictures/board.png); not "
                                   "written through"}),
    by_what{});

constexpr uid_t OTHER_USER = 65534; // nobody

// Root's files and folders in dir, and boardsim run on them as another user,
// who may open the picture but not replace it.
struct as_another_user_test : ::testing::TestWithParam<output_place> {};

TEST_P(as_another_user_test, a_picture_that_cannot_be_replaced_is_refused_before_serving) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to run boardsim as another user";
    temp_dir dir;
    // This folder is given to the other user, who could therefore make ran in it: its absence
    // means that the command did not run, not that touch was denied.
    temp_dir runtime;
    // The other user has to pass through dir to reach the picture and the program, but may make
    // nothing in it.
    fs::permissions(dir.path, fs::perms(0755));
    ASSERT_EQ(chown(runtime.path.c_str(), OTHER_USER, OTHER_USER), 0);
    const std::string png = GetParam().make(dir);
    write_file(png, "an earlier picture");
    // Open to all for writing, so that the refusal has to come from the folder around the picture
    // and not from its own mode.
    fs::permissions(png, fs::perms(0666));
    const std::string ran = runtime.file("ran");
    // The build may lie in a folder that only its owner may enter.
    const std::string boardsim = dir.file("boardsim");
    fs::copy_file(stage_bin("boardsim"), boardsim);
    started_boardsim run(
        dir, {"--png", png, "--", "touch", ran},
        [&] {
            setenv("XDG_RUNTIME_DIR", runtime.path.c_str(), 1);
            // The order matters: once setuid has given up root, the process may no longer change
            // its groups. Status 99 makes a failed step show as a wrong status below, instead of a
            // run as root.
            if (setgroups(0, nullptr) != 0 || setgid(OTHER_USER) != 0 || setuid(OTHER_USER) != 0)
                _exit(99);
        },
        boardsim);
    EXPECT_EQ(run.wait_for_exit(), 1);
    EXPECT_EQ(run.err(), "boardsim: png " + png + ": " + GetParam().reason + "\n");
    EXPECT_FALSE(fs::exists(ran));
    // A check that opened the picture with truncation would have emptied it.
    EXPECT_EQ(read_file(png), "an earlier picture");
}

INSTANTIATE_TEST_SUITE_P(
    places, as_another_user_test,
    ::testing::Values(output_place{"in a folder that takes no new file",
                                   [](const temp_dir& dir) {
                                       fs::create_directory(dir.file("shut"));
                                       fs::permissions(dir.file("shut"), fs::perms(0755));
                                       return dir.file("shut/board.png");
                                   },
                                   "no new file can be made beside it: Permission denied"},
                      output_place{"in a sticky folder open to all",
                                   [](const temp_dir& dir) {
                                       fs::create_directory(dir.file("tmp"));
                                       // Any user may make a file here, so trying just that would
                                       // not find the problem: the sticky bit keeps a user from
                                       // renaming over a file unless the file or the folder is
                                       // his.
                                       fs::permissions(dir.file("tmp"), fs::perms(01777));
                                       return dir.file("tmp/board.png");
                                   },
                                   "another user's file in a sticky folder: only its owner may "
                                   "replace it"}),
    by_what{});

// The test runs boardsim as root, so owner 0 stands for the user and OTHER_USER for someone else.
struct planted_link {
    const char* what;
    const char* option;
    fs::perms folder;
    uid_t folder_owner;
    uid_t owner;    // of the link
    bool to_folder; // the link leads to the folder that holds the file
    bool refused;
};

void PrintTo(const planted_link& p, std::ostream* os) {
    *os << p.what;
}

struct planted_link_test : ::testing::TestWithParam<planted_link> {};

// A link in a sticky folder that all may write to, leading to a file of the
// user's (the target a planter would pick): followed only when the folder's
// owner or the user owns it, as the system's protection would have it.
TEST_P(planted_link_test, is_followed_as_the_systems_protection_would) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to give a link another owner (chown -h)";
    const planted_link& c = GetParam();
    temp_dir dir;
    const std::string folder = dir.file("shared");
    fs::create_directory(folder);
    fs::permissions(folder, c.folder);
    ASSERT_EQ(chown(folder.c_str(), c.folder_owner, c.folder_owner), 0);
    fs::create_directory(dir.file("own"));
    const std::string victim = dir.file("own/board.png");
    // The file must exist, or a picture's link would be refused as one to a missing file, whoever
    // owned it.
    write_file(victim, "the user's own file");
    const std::string link = folder + "/link";
    fs::create_symlink(c.to_folder ? dir.file("own") : victim, link);
    // lchown changes the link itself; chown would follow it and change the owner of its target.
    ASSERT_EQ(lchown(link.c_str(), c.owner, c.owner), 0);
    // With to_folder the link stands in the middle of the path, so a look at the last part alone
    // would miss it.
    const std::string path = c.to_folder ? link + "/board.png" : link;
    // The cases that are followed need something sent to the board, since a run without it leaves
    // an existing picture as it is.
    const run_result result = serve_bytes({c.option, path}, TWO_ROWS + "DI 1\n");
    const std::string what = std::string(c.option).substr(2);
    if (c.refused) {
        EXPECT_EQ(result.status, 1);
        // The folder is resolved and the link's name added by hand: resolving the whole would
        // follow the link to its target.
        EXPECT_EQ(result.err, "boardsim: " + what + " " + path + ": " +
                                  (fs::canonical(folder) / "link").string() +
                                  " is another user's symbolic link in a sticky folder that all "
                                  "may write to; not followed\n");
        EXPECT_EQ(read_file(victim), "the user's own file");
    } else {
        EXPECT_EQ(result.status, 0) << result.err;
        // Had boardsim put a new file in the link's place instead of following it, the victim
        // would still hold its old text.
        EXPECT_NE(read_file(victim), "the user's own file");
    }
}

constexpr fs::perms STICKY_OPEN = fs::perms(01777);

// In the first case the folder is owned by 0 and the link by 65534, while the user is 0: the
// link's owner matches neither, so it is refused. With the folder owned by 65534, a link of 0
// matches the user and one of 65534 the folder's owner, so both are followed. The last case has
// the first one's owners, but no sticky bit, and is followed.
INSTANTIATE_TEST_SUITE_P(
    links, planted_link_test,
    ::testing::Values(planted_link{"another user's link for the picture", "--png", STICKY_OPEN, 0,
                                   OTHER_USER, false, true},
                      planted_link{"another user's link for the record", "--record", STICKY_OPEN, 0,
                                   OTHER_USER, false, true},
                      planted_link{"another user's link to the folder", "--png", STICKY_OPEN, 0,
                                   OTHER_USER, true, true},
                      planted_link{"the user's own link", "--png", STICKY_OPEN, OTHER_USER, 0,
                                   false, false},
                      planted_link{"the folder owner's link", "--png", STICKY_OPEN, OTHER_USER,
                                   OTHER_USER, false, false},
                      planted_link{"another user's link in a folder not sticky", "--png",
                                   fs::perms(0777), 0, OTHER_USER, false, false}),
    by_what{});

// The command sends nothing to the board, so what is left is the check made at the start: it may
// neither change a picture that is there nor leave a file at a path that had none.
TEST(boardsim_png, check_leaves_an_existing_picture_as_it_is_and_makes_none) {
    temp_dir dir;
    write_file(dir.file("old.png"), "an earlier picture");
    for (const char* name : {"old.png", "new.png"}) {
        const run_result result = boardsim({"--png", dir.file(name), "--", "true"});
        EXPECT_EQ(result.status, 0) << result.err;
    }
    EXPECT_EQ(read_file(dir.file("old.png")), "an earlier picture");
    EXPECT_FALSE(fs::exists(dir.file("new.png")));
}

} // namespace
