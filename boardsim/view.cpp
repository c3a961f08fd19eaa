#include "boardsim/view.h"

#include "boardsim/view_channel.h"
#include "platform/reason.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace boardtools {

// The view program's path from boardsim's folder, as the build placed and
// installed it; empty when it was not built.
const bool VIEW_BUILT = VIEW_PROGRAM[0] != '\0';

namespace {

// How long a view asked to end may take before it is killed, and how long
// its death may then take before boardsim ends without it.
constexpr auto VIEW_GRACE = std::chrono::milliseconds(300);
constexpr auto KILLED_WAIT = std::chrono::milliseconds(700);
constexpr auto REAP_CHECK = std::chrono::milliseconds(1);
// How often a wait for the view looks at the stop flag.
constexpr int STOP_CHECK_MS = 50;
// Where the descriptors handed to the view wait, clear of the numbers they take there.
constexpr int ABOVE_VIEW_FDS = VIEW_CHANNEL_FD + 1;
constexpr const char* NO_WINDOW = "boardsim: --view: no window on the display: ";
constexpr const char* SERVING_ON = "; serving goes on without the view";

std::string view_program() {
    std::error_code failed;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", failed);
    return failed ? VIEW_PROGRAM : (self.parent_path() / VIEW_PROGRAM).lexically_normal().string();
}

// How a view that ended by itself ended.
std::string how_it_ended(int status) {
    char text[96];
    if (WIFSIGNALED(status))
        std::snprintf(text, sizeof text, "the view was killed by signal %d (%s)", WTERMSIG(status),
                      strsignal(WTERMSIG(status)));
    else
        std::snprintf(text, sizeof text, "the view ended with status %d", WEXITSTATUS(status));
    return text;
}

// The view's own session: the terminal's signals (Ctrl-C, Ctrl-Z, a hang-up)
// are for boardsim and its command, and the view ends when boardsim says so.
// Signals at their defaults and none held. Its standard streams are
// /dev/null: what the display libraries print there is theirs, and the
// view tells boardsim what it has to say. Every other descriptor of
// boardsim is closed on exec. Gives the error number, 0 on success.
int spawn_view(const std::string& program, char* const argv[], int frame, int channel, pid_t& pid) {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (const int failed = posix_spawn_file_actions_init(&actions); failed != 0)
        return failed;
    if (const int failed = posix_spawnattr_init(&attributes); failed != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return failed;
    }
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int signal : serve_signals::STOP_SIGNALS)
        sigaddset(&defaults, signal);
    sigaddset(&defaults, SIGCHLD);
    int failed = posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    for (int output : {STDOUT_FILENO, STDERR_FILENO})
        if (failed == 0)
            failed = posix_spawn_file_actions_addopen(&actions, output, "/dev/null", O_WRONLY, 0);
    if (failed == 0)
        failed = posix_spawn_file_actions_adddup2(&actions, frame, VIEW_FRAME_FD);
    if (failed == 0)
        failed = posix_spawn_file_actions_adddup2(&actions, channel, VIEW_CHANNEL_FD);
    if (failed == 0)
        failed = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK |
                                                           POSIX_SPAWN_SETSIGDEF);
    if (failed == 0)
        failed = posix_spawnattr_setsigmask(&attributes, &none);
    if (failed == 0)
        failed = posix_spawnattr_setsigdefault(&attributes, &defaults);
    if (failed == 0)
        failed = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return failed;
}

// fd moved to a number above those it takes in the view, closed on exec.
int moved_up(int fd) {
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, ABOVE_VIEW_FDS);
    const int failed = errno;
    close(fd);
    errno = failed;
    return moved;
}

} // namespace

board_view::~board_view() {
    end();
}

bool board_view::open(const std::string& window_file, int scale, serve_signals& signals) {
    signals_ = &signals;
    if (!VIEW_BUILT) {
        std::fputs("boardsim: --view: this boardsim was built without the view (no SDL2)\n",
                   stderr);
        return false;
    }
    return start(window_file, scale) && wait_opened();
}

bool board_view::start(const std::string& window_file, int scale) {
    const result<int> frame = frame_.create();
    if (!frame) {
        std::fprintf(stderr, "%s%s: %s\n", NO_WINDOW, frame.error().what(),
                     reason_text(frame.error()));
        return false;
    }
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
        std::fprintf(stderr, "%ssocketpair: %s\n", NO_WINDOW, std::strerror(errno));
        close(frame.value());
        return false;
    }
    const int frame_fd = moved_up(frame.value());
    const int view_end = moved_up(ends[1]);
    channel_ = ends[0];
    const std::string program = view_program();
    const std::string parent = std::to_string(getpid());
    const std::string scale_text = std::to_string(scale);
    std::vector<char*> argv = {const_cast<char*>(program.c_str()),
                               const_cast<char*>(parent.c_str()),
                               const_cast<char*>(scale_text.c_str())};
    if (!window_file.empty())
        argv.push_back(const_cast<char*>(window_file.c_str()));
    argv.push_back(nullptr);
    const int failed = frame_fd < 0 || view_end < 0
                           ? errno
                           : spawn_view(program, argv.data(), frame_fd, view_end, pid_);
    if (frame_fd >= 0)
        close(frame_fd);
    if (view_end >= 0)
        close(view_end);
    if (failed != 0) {
        std::fprintf(stderr, "%scannot start %s: %s\n", NO_WINDOW, program.c_str(),
                     std::strerror(failed));
        pid_ = -1;
        stop_talking();
        return false;
    }
    return true;
}

// Until the view tells that its window is open or why there is none, or a
// stop signal comes (a display that does not answer keeps the view waiting):
// then the view is ended without a word.
bool board_view::wait_opened() {
    while (channel_ >= 0) {
        if (signals_->stop_requested() != 0) {
            told_ = true;
            break;
        }
        pollfd ready{channel_, POLLIN, 0};
        poll(&ready, 1, STOP_CHECK_MS);
        const view_message message = take_message(channel_);
        if (message.news == view_news::none)
            continue;
        if (message.news == view_news::opened) {
            opened_ = open_ = true;
            frame_interval_ = std::chrono::duration_cast<clock::duration>(message.interval);
            return true;
        }
        if (message.news == view_news::ending) {
            std::fprintf(stderr, "boardsim: --view: %s\n", message.text.c_str());
            told_ = true;
        }
        stop_talking();
    }
    end();
    return false;
}

bool board_view::is_open() {
    take_news();
    return open_;
}

void board_view::look(const board& model, clock::time_point now) {
    next_look_ = now + frame_interval_;
    take_news();
    if (open_ && model.bytes() != handed_bytes_)
        hand_over(model);
}

void board_view::take_news() {
    while (channel_ >= 0) {
        const view_message message = take_message(channel_);
        if (message.news == view_news::none || message.news == view_news::opened)
            break;
        if (message.news == view_news::closed) {
            told_ = true;
            signals_->ask_stop();
        } else if (message.news == view_news::ending) {
            std::fprintf(stderr, "boardsim: --view: %s\n", message.text.c_str());
            told_ = true;
        }
        stop_talking();
    }
    if (channel_ < 0 && pid_ > 0)
        reap();
}

void board_view::wait_closed(const board& model, const volatile std::sig_atomic_t& stop) {
    if (open_)
        hand_over(model);
    while (open_ && stop == 0) {
        pollfd ready{channel_, POLLIN, 0};
        poll(&ready, 1, STOP_CHECK_MS);
        take_news();
    }
}

// The view's copy is never waited for: the memory is written as it is, and
// a wake-up that finds the channel full has one waiting already.
void board_view::hand_over(const board& model) {
    frame_.hand_over(model);
    wake_view(channel_);
    handed_bytes_ = model.bytes();
}

// The view hears that its channel is closed and ends.
void board_view::stop_talking() {
    if (channel_ >= 0)
        close(channel_);
    channel_ = -1;
    open_ = false;
    ending_since_ = clock::now();
}

// True once the view is reaped, after the one line for a view that ended
// without telling why; a view that outstays its grace is killed.
bool board_view::reap() {
    int status = 0;
    const pid_t ended = waitpid(pid_, &status, WNOHANG);
    if (ended == 0) {
        if (!killed_ && clock::now() - ending_since_ >= VIEW_GRACE) {
            kill(pid_, SIGKILL);
            killed_ = true;
        }
        return false;
    }
    if (ended == pid_ && !told_)
        std::fprintf(stderr, "%s%s%s\n", opened_ ? "boardsim: --view: " : NO_WINDOW,
                     how_it_ended(status).c_str(), opened_ ? SERVING_ON : "");
    pid_ = -1;
    return true;
}

// Never waits long: a view that does not go is killed, and one whose death
// takes longer still is left to the system.
void board_view::end() {
    if (channel_ >= 0) {
        told_ = true;
        stop_talking();
    }
    const auto until = ending_since_ + VIEW_GRACE + KILLED_WAIT;
    while (pid_ > 0 && !reap() && clock::now() < until)
        std::this_thread::sleep_for(REAP_CHECK);
}

} // namespace boardtools
