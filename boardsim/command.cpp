#include "boardsim/command.h"

#include "boardsim/signals.h"
#include "boardsim/tell.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace boardtools {

namespace {

constexpr int CANNOT_RUN = 127;
constexpr int SIGNAL_STATUS_BASE = 128;

[[noreturn]] void cannot_run(const char* command, const failure& failed) {
    tell_failure("cannot run", command, failed);
    _exit(CANNOT_RUN);
}

// What the command gets when boardsim dies: SIGTERM, which bmpload and
// boardcmd end by as by a kill, with the terminal put back. One that is
// held while a packet waits for room ends no later than the wait's next
// look at the window, which finds the board's lock gone with boardsim; the
// command of a boardsim that started with SIGTERM ignored, which would
// ignore it too, is killed outright.
int parent_death_signal() {
    struct sigaction found {};
    return sigaction(SIGTERM, nullptr, &found) == 0 && found.sa_handler != SIG_IGN ? SIGTERM
                                                                                   : SIGKILL;
}

} // namespace

pid_t start_command(char* const* argv, const std::string& window, bool output_to_errors) {
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    // The command ends with boardsim, even with one killed outright; the
    // check of the parent covers a boardsim that died before the prctl.
    if (const result<void> reset = serve_signals::reset_for_command(); !reset)
        cannot_run(argv[0], reset.error());
    if (prctl(PR_SET_PDEATHSIG, parent_death_signal()) != 0)
        cannot_run(argv[0], failure{"prctl", errno});
    if (getppid() != parent)
        _exit(CANNOT_RUN);
    if (output_to_errors && dup2(STDERR_FILENO, STDOUT_FILENO) < 0)
        cannot_run(argv[0], failure{"dup2", errno});
    if (!window.empty())
        setenv("BOARD_WINDOW", window.c_str(), 1);
    execvp(argv[0], argv);
    cannot_run(argv[0], failure{"execvp", errno});
}

int passed_on_status(int wait_status) {
    if (WIFSIGNALED(wait_status))
        return SIGNAL_STATUS_BASE + WTERMSIG(wait_status);
    return WEXITSTATUS(wait_status);
}

} // namespace boardtools
