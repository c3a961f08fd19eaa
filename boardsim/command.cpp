#include "boardsim/command.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

namespace boardtools {

namespace {

constexpr int CANNOT_RUN = 127;
constexpr int SIGNAL_STATUS_BASE = 128;

} // namespace

pid_t start_command(char* const* argv, const std::string& window) {
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    // boardsim blocks signals around the fork; the command starts with none blocked.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    setenv("BOARD_WINDOW", window.c_str(), 1);
    execvp(argv[0], argv);
    std::fprintf(stderr, "boardsim: cannot run %s: %s\n", argv[0], std::strerror(errno));
    _exit(CANNOT_RUN);
}

int passed_on_status(int wait_status) {
    if (WIFSIGNALED(wait_status))
        return SIGNAL_STATUS_BASE + WTERMSIG(wait_status);
    return WEXITSTATUS(wait_status);
}

} // namespace boardtools
