// boardsim: serves a simulated window the way the board does, standing alone
// or for the one command it runs.
#include "boardsim/board.h"
#include "boardsim/command.h"
#include "boardsim/options.h"
#include "boardsim/private_window.h"
#include "boardsim/serve.h"
#include "boardsim/view.h"
#include "link/window.h"
#include "platform/window_map.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/wait.h>

namespace {

constexpr int FAILED = 1;
constexpr int BAD_USAGE = 2;
constexpr int CANNOT_START = 127;
constexpr std::size_t RECORD_BUFFER_SIZE = 1 << 16;
constexpr int STOP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

volatile std::sig_atomic_t stop_requested = 0;
volatile std::sig_atomic_t command_ended = 0;
volatile pid_t command_pid = 0;

void on_stop(int) {
    stop_requested = 1;
}

void on_child(int) {
    command_ended = 1;
}

// A signal that another process sent is passed on; one from the terminal
// (si_code above 0) reached the command already, as it shares our group.
void pass_on(int signal, siginfo_t* info, void*) {
    if (info->si_code <= 0 && command_pid > 0)
        kill(command_pid, signal);
}

void install(int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = signal == SIGCHLD ? SA_NOCLDSTOP : 0;
    sigaction(signal, &action, nullptr);
}

void install_passing_on(int signal) {
    struct sigaction action {};
    action.sa_sigaction = pass_on;
    action.sa_flags = SA_SIGINFO;
    sigaction(signal, &action, nullptr);
}

bool attach(const std::string& path, FILE* trace) {
    std::string reason;
    volatile std::uint8_t* base = map_window(path, /*create=*/true, reason);
    if (base == nullptr) {
        std::fprintf(stderr, "boardsim: window %s: %s\n", path.c_str(), reason.c_str());
        return false;
    }
    window_attach(base);
    if (trace != nullptr)
        std::fprintf(trace, "boardsim: serving window %s\n", path.c_str());
    return true;
}

std::FILE* open_record(const std::string& path) {
    std::FILE* record = std::fopen(path.c_str(), "abe");
    if (record == nullptr) {
        std::fprintf(stderr, "boardsim: record %s: %s\n", path.c_str(), std::strerror(errno));
        return nullptr;
    }
    std::setvbuf(record, nullptr, _IOFBF, RECORD_BUFFER_SIZE);
    return record;
}

// Everything a run needs besides the window: the model, the record file, the server.
struct session {
    explicit session(const options& opts) : pace(opts.rate, opts.stall_every, opts.stall_for) {
        settings.png = opts.png;
        settings.trace = opts.trace ? stderr : nullptr;
        settings.stats = opts.stats;
        model.set_trace(settings.trace);
        model.allocate_frame();
    }
    ~session() {
        if (settings.record != nullptr)
            std::fclose(settings.record);
    }
    // Opens the view, attaches the window and opens the record file; false after saying why not.
    bool open(const std::string& window, const options& opts) {
        if (opts.view) {
            if (!view.open(window))
                return false;
            settings.view = &view;
        }
        if (!attach(window, settings.trace))
            return false;
        return opts.record.empty() || (settings.record = open_record(opts.record)) != nullptr;
    }
    server make_server() { return server(model, settings, pace); }

    pacer pace;
    board model;
    serve_settings settings;
    board_view view;
};

int serve_alone(const options& opts) {
    for (int signal : STOP_SIGNALS)
        install(signal, on_stop);
    session run(opts);
    if (!run.open(opts.window.empty() ? window_path() : opts.window, opts))
        return FAILED;
    server board_side = run.make_server();
    board_side.serve(stop_requested);
    return board_side.finish() ? 0 : FAILED;
}

// The stop signals and SIGCHLD wait while the command is being set up, so
// that a stop signal is passed on once command_pid names the command.
void hold_signals(bool held) {
    sigset_t signals;
    sigemptyset(&signals);
    for (int signal : STOP_SIGNALS)
        sigaddset(&signals, signal);
    sigaddset(&signals, SIGCHLD);
    sigprocmask(held ? SIG_BLOCK : SIG_UNBLOCK, &signals, nullptr);
}

int serve_command(const options& opts) {
    hold_signals(true);
    install(SIGCHLD, on_child);
    for (int signal : STOP_SIGNALS)
        install_passing_on(signal);
    private_window own;
    std::string window = opts.window;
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
    const pid_t pid = start_command(opts.command.data(), window);
    if (pid < 0) {
        std::fprintf(stderr, "boardsim: cannot start %s: %s\n", opts.command[0],
                     std::strerror(errno));
        return CANNOT_START;
    }
    command_pid = pid;
    hold_signals(false);
    server board_side = run.make_server();
    int status = 0;
    // A library may start and reap helpers of its own (the view's display
    // connection does): serving ends only once the command itself has ended.
    for (pid_t ended = 0; ended != pid;) {
        board_side.serve(command_ended);
        command_ended = 0;
        ended = waitpid(pid, &status, WNOHANG);
        if (ended < 0 && errno != EINTR)
            break;
    }
    board_side.drain();
    if (opts.view) {
        // The command is gone: a stop signal, or closing the window, now ends the view.
        for (int signal : STOP_SIGNALS)
            install(signal, on_stop);
        run.view.wait_closed(run.model, stop_requested);
    }
    board_side.finish();
    return passed_on_status(status);
}

} // namespace

int main(int argc, char** argv) {
    options opts;
    std::string problem;
    switch (parse_options(argc, argv, opts, problem)) {
    case parse_outcome::help:
        print_usage(stdout);
        return 0;
    case parse_outcome::bad:
        std::fprintf(stderr, "boardsim: %s\n", problem.c_str());
        print_usage(stderr);
        return BAD_USAGE;
    case parse_outcome::run:
        break;
    }
    return opts.command.empty() ? serve_alone(opts) : serve_command(opts);
}
