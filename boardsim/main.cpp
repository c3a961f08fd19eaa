// boardsim: serves a simulated window the way the board does, standing alone
// or for the one command it runs.
#include "boardsim/board.h"
#include "boardsim/command.h"
#include "boardsim/command_intake.h"
#include "boardsim/options.h"
#include "boardsim/private_window.h"
#include "boardsim/serve.h"
#include "boardsim/signals.h"
#include "boardsim/view.h"
#include "link/window.h"
#include "platform/memory_image.h"
#include "platform/signal_scope.h"
#include "platform/standard_streams.h"
#include "platform/window_map.h"
#include "tools_version.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <sys/wait.h>
#include <unistd.h>

using namespace boardtools;

namespace {

constexpr int FAILED = 1;
constexpr int BAD_USAGE = 2;
constexpr int CANNOT_START = 127;

// Everything a run needs besides the window and the signals: the model, its
// outputs, the server.
struct session {
    explicit session(const options& opts)
        : trace(opts.trace ? stderr : nullptr), intake(model, opts.png, trace) {
        model.set_trace(trace);
        model.allocate_frame();
    }
    // Opens the view, attaches the window (inside the memory image when
    // there is one), opens the record file and checks the picture file;
    // false after saying why not.
    bool open(const std::string& window, const options& opts) {
        if (opts.view && !view.emplace().open(window))
            return false;
        window_bytes bytes;
        const bool reached =
            opts.memory.empty()
                ? reach_window("boardsim", window, window_side::board, bytes)
                : reach_memory_image("boardsim", opts.memory, window_side::board, bytes);
        if (!reached || !intake.open_outputs(opts.record))
            return false;
        board_side.emplace(boardtools::window(bytes), model, intake,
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

int serve_alone(const options& opts) {
    serve_signals signals;
    const signal_scope faults("boardsim", signals.stop_requested());
    session run(opts);
    std::string window = opts.memory.empty() ? opts.window : opts.memory;
    if (window.empty())
        window = window_path();
    if (!run.open(window, opts))
        return FAILED;
    // Standing alone it says that it started, where, and how to end it.
    std::fprintf(stderr, "boardsim: serving window %s%s; stop with Ctrl-C or kill %ld\n",
                 window.c_str(), opts.memory.empty() ? "" : " at 0xC6000",
                 static_cast<long>(getpid()));
    signals.release();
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
    const signal_scope faults("boardsim", signals.stop_requested());
    private_window own;
    std::string window = opts.memory.empty() ? opts.window : opts.memory;
    std::string reason;
    if (window.empty()) {
        if (!own.create(reason)) {
            std::fprintf(stderr, "boardsim: window %s\n", reason.c_str());
            return FAILED;
        }
        window = own.path();
    }
    session run(opts);
    if (!run.open(window, opts))
        return FAILED;
    if (run.trace != nullptr)
        std::fprintf(run.trace, "boardsim: serving window %s\n", window.c_str());
    // A PC program told of the image would take it for a window file.
    const pid_t pid = start_command(opts.command.data(), opts.memory.empty() ? window : "");
    if (pid < 0) {
        std::fprintf(stderr, "boardsim: cannot start %s: %s\n", opts.command[0],
                     std::strerror(errno));
        return CANNOT_START;
    }
    signals.pass_on_to(pid);
    signals.release();
    int status = 0;
    // A library may start and reap helpers of its own (the view's display
    // connection does): serving ends only once the command itself has ended.
    do {
        run.board_side->serve(signals.command_ended());
    } while (!reap(signals, pid, status));
    // The command's last bytes are read unless a stop signal ends that first.
    run.board_side->drain(signals.stop_requested());
    // The command is gone: a stop signal, or closing the window, now ends the view.
    if (run.view)
        run.view->wait_closed(run.model, signals.stop_requested());
    const bool written = run.board_side->finish();
    if (window_lost())
        return FAILED;
    return status == 0 && !written ? FAILED : status;
}

} // namespace

int main(int argc, char** argv) {
    open_standard_streams();
    options opts;
    std::string problem;
    switch (parse_options(argc, argv, opts, problem)) {
    case parse_outcome::help:
        print_help(stdout);
        return 0;
    case parse_outcome::version:
        std::printf("boardsim %s\n", TOOLS_VERSION);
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
