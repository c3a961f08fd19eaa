// boardsim: serves a simulated window the way the board does, standing alone
// or for the one command it runs.
#include "boardsim/board.h"
#include "boardsim/command.h"
#include "boardsim/command_intake.h"
#include "boardsim/options.h"
#include "boardsim/private_window.h"
#include "boardsim/serve.h"
#include "boardsim/signals.h"
#include "boardsim/tell.h"
#include "boardsim/view.h"
#include "link/ring.h"
#include "platform/linux/memory_image.h"
#include "platform/linux/standard_streams.h"
#include "platform/linux/window_loss.h"
#include "platform/linux/window_map.h"
#include "platform/window_bytes.h"
#include "tools_version.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

using namespace boardtools;

namespace {

constexpr int FAILED = 1;
constexpr int BAD_USAGE = 2;
constexpr int CANNOT_START = 127;
constexpr int SIGNAL_STATUS_BASE = 128;

int tell_set_up_failure(const failure& failed) {
    tell_failure(failed.what(), nullptr, failed);
    return FAILED;
}

// Everything a run needs besides the window and the signals: the model, its
// outputs, the server.
struct session {
    explicit session(const options& opts)
        : trace(opts.trace ? stderr : nullptr), intake(model, opts.png, trace) {
        model.set_trace(trace);
        model.allocate_frame();
    }
    // Opens the view (its title naming the window unless that is private),
    // attaches the window (inside the memory image when there is one), opens
    // the record file and checks the picture file; false after saying why
    // not, or when stop was set while one of them waited. A fault in the
    // window (its file cut short while mapped) is told in one line and sets
    // stop.
    bool open(const std::string& window, bool private_window, const options& opts,
              serve_signals& signals) {
        volatile std::sig_atomic_t& stop = signals.stop_requested();
        if (opts.view && !view.emplace().open(private_window ? "" : window, opts.scale, signals))
            return false;
        const bool image = !opts.memory.empty();
        const result<mapped_window> reached = image ? map_memory_image(window, window_side::board)
                                                    : map_window(window, window_side::board);
        if (!reached) {
            tell_failure(image ? "memory image" : "window", window.c_str(), reached.error());
            return false;
        }
        const mapped_window& mapped = reached.value();
        if (const result<void> watched =
                watch_window("boardsim", mapped.base, mapped.size, window, &stop);
            !watched) {
            tell_set_up_failure(watched.error());
            return false;
        }
        if (mapped.file >= 0)
            watch_window_file(mapped.file, mapped.address, window_side::board);
        if (!intake.open_outputs(opts.record))
            return false;
        board_side.emplace(window_bytes(mapped.base), window, mapped.bell, model, intake,
                           pacer(opts.rate, opts.stall_every, opts.stall_for), opts.stats,
                           view ? &*view : nullptr);
        return true;
    }

    std::FILE* trace;
    board model;
    command_intake intake;
    // Made only with --view: it opens a window on the display.
    std::optional<board_view> view;
    // Made once the window is mapped: the board takes its ring indices as found.
    std::optional<server> board_side;
};

// The status of a run that a stop signal ended before it served: as if the
// signal had ended boardsim outright, which it may do only once the private
// window is removed.
int stopped_in_set_up(const serve_signals& signals) {
    return SIGNAL_STATUS_BASE + signals.stopped_by();
}

// Whether Ctrl-C in boardsim's terminal reaches it: not in the background,
// nor without a terminal.
bool in_terminal_foreground() {
    const int tty = open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (tty < 0)
        return false;
    const bool foreground = tcgetpgrp(tty) == getpgrp();
    close(tty);
    return foreground;
}

// The window as the command is to find it, wherever it changes folder to.
std::string absolute_path(const std::string& path) {
    std::error_code failed;
    const std::filesystem::path absolute = std::filesystem::absolute(path, failed);
    return failed ? path : absolute.string();
}

int serve_alone(const options& opts) {
    serve_signals signals;
    if (!signals.ok())
        return tell_set_up_failure(signals.error());
    session run(opts);
    std::string window = opts.memory.empty() ? opts.window : opts.memory;
    if (window.empty())
        window = window_path();
    if (!run.open(window, /*private_window=*/false, opts, signals))
        return signals.stopped_by() != 0 ? stopped_in_set_up(signals) : FAILED;
    // Standing alone it says that it started, where, and how to end it.
    const std::string at = opts.memory.empty() ? "" : std::string(" at ") + window_address_text();
    std::fprintf(stderr, "boardsim: serving window %s%s; stop with %skill %ld\n", window.c_str(),
                 at.c_str(), in_terminal_foreground() ? "Ctrl-C or " : "",
                 static_cast<long>(getpid()));
    run.board_side->serve(signals.stop_requested());
    return run.board_side->finish() && !window_lost() ? 0 : FAILED;
}

// True once the command has ended, with its status, reaped with the signals
// held so that none is passed on to a process that is gone; stop signals end
// the serving from then on. False when another child ended.
bool reap(serve_signals& signals, pid_t command, int& status) {
    signals.hold();
    signals.clear_command_ended();
    int wait_status = 0;
    pid_t ended = 0;
    while ((ended = waitpid(command, &wait_status, WNOHANG)) < 0 && errno == EINTR) {
    }
    if (ended == 0) {
        signals.release();
        return false;
    }
    signals.pass_on_to(0);
    signals.release();
    status = passed_on_status(wait_status);
    return true;
}

int serve_command(const options& opts) {
    serve_signals signals;
    if (!signals.ok())
        return tell_set_up_failure(signals.error());
    private_window own;
    std::string window = !opts.memory.empty()  ? opts.memory
                         : opts.window.empty() ? ""
                                               : absolute_path(opts.window);
    if (window.empty()) {
        if (const result<void> made = own.create(); !made) {
            tell_failure("window", own.folder().c_str(), made.error());
            return FAILED;
        }
        window = own.path();
    }
    session run(opts);
    if (!run.open(window, opts.window.empty() && opts.memory.empty(), opts, signals))
        return signals.stopped_by() != 0 ? stopped_in_set_up(signals) : FAILED;
    if (run.trace != nullptr)
        std::fprintf(run.trace, "boardsim: serving window %s\n", window.c_str());
    signals.hold();
    if (signals.stopped_by() != 0) {
        signals.release();
        return stopped_in_set_up(signals);
    }
    // A PC program told of the image would take it for a window file.
    const pid_t pid = start_command(opts.command.data(), opts.memory.empty() ? window : "",
                                    opts.png == PNG_TO_STANDARD_OUTPUT);
    if (pid < 0) {
        tell_failure("cannot start", opts.command[0], failure{"fork", errno});
        signals.release();
        return CANNOT_START;
    }
    signals.pass_on_to(pid);
    signals.release();
    int status = 0;
    // Another child (the view) may end first: serving ends only once the
    // command itself has ended.
    do {
        run.board_side->serve(signals.command_ended());
    } while (!reap(signals, pid, status));
    // The command's last bytes are read unless a stop signal ends that first.
    run.board_side->drain(signals.stop_requested(), signals.stopped_by() != 0);
    // The command is gone: unless a stop signal ended it, the view waits to
    // be closed, or for a stop signal.
    if (run.view && run.view->is_open() && signals.stopped_by() == 0) {
        std::fprintf(stderr,
                     "boardsim: %s has ended; close the view (or q or Esc in it) or press "
                     "Ctrl-C to end boardsim\n",
                     opts.command[0]);
        run.view->wait_closed(run.model, signals.stop_requested());
    }
    const bool written = run.board_side->finish();
    if (window_lost())
        return FAILED;
    return status == 0 && !written ? FAILED : status;
}

int run(int argc, char** argv) {
    options opts;
    std::string problem;
    switch (parse_options(argc, argv, opts, problem)) {
    case parse_outcome::help:
        print_help(stdout);
        return 0;
    case parse_outcome::version:
        std::printf("boardsim %s\n%s", TOOLS_RELEASE, TOOLS_NOTICE);
        return 0;
    case parse_outcome::bad:
        std::fprintf(stderr, "boardsim: %s\n", problem.c_str());
        print_usage_line(stderr);
        return BAD_USAGE;
    case parse_outcome::run:
        break;
    }
    return opts.command.empty() ? serve_alone(opts) : serve_command(opts);
}

} // namespace

// The board's side puts nothing into the command ring, but its ends come
// with the PC's put: a put's fault never reaches boardsim. Were one to, it
// would end boardsim as a failed window does.
void boardtools::end_on_window_fault(const failure& failed) {
    tell_failure(failed.what(), nullptr, failed);
    std::exit(FAILED);
}

// What the model cannot get (its frame memory, say) is thrown; the run ends
// here with one line, its scopes undone on the way (the private window
// removed, the signals put back).
int main(int argc, char** argv) {
    if (!open_standard_streams())
        return FAILED;
    try {
        return run(argc, argv);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "boardsim: %s\n", failure.what());
        return FAILED;
    }
}
