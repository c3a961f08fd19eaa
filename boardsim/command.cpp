#include "boardsim/command.h"

#include "boardsim/signals.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace boardtools {

namespace {

constexpr int CANNOT_RUN = 127;
constexpr int SIGNAL_STATUS_BASE = 128;

[[noreturn]] void cannot_run(const char* command) {
    std::fprintf(stderr, "boardsim: cannot run %s: %s\n", command, std::strerror(errno));
    _exit(CANNOT_RUN);
}

} // namespace

pid_t start_command(char* const* argv, const std::string& window, bool output_to_errors) {
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    // The command ends with boardsim, even with one killed outright; the
    // check of the parent covers a boardsim that died before the prctl.
    // SIGKILL, as a command waiting for room in the ring may hold back a
    // gentler signal until its packet is put, which would then never happen.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || !serve_signals::reset_for_command())
        cannot_run(argv[0]);
    if (getppid() != parent)
        _exit(CANNOT_RUN);
    if (output_to_errors && dup2(STDERR_FILENO, STDOUT_FILENO) < 0)
        cannot_run(argv[0]);
    if (!window.empty())
        setenv("BOARD_WINDOW", window.c_str(), 1);
    execvp(argv[0], argv);
    cannot_run(argv[0]);
}

int passed_on_status(int wait_status) {
    if (WIFSIGNALED(wait_status))
        return SIGNAL_STATUS_BASE + WTERMSIG(wait_status);
    return WEXITSTATUS(wait_status);
}

} // namespace boardtools
