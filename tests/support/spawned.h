// Programs run in the background for tests that act on them while they run.
#pragma once

#include "tests/support/process.h"

#include <sstream>

#include <chrono>
#include <csignal>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Only a guard against a hang; every wait in these tests ends within seconds.
constexpr auto HANG_GUARD = std::chrono::seconds(60);

// Polls done until it holds; false when the guard ran out first.
inline bool eventually(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + HANG_GUARD;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A program started in the background, killed if the test ends before it
// does; setup runs in the child before the exec.
struct spawned {
    spawned(const std::vector<std::string>& argv, const std::function<void()>& setup) {
        pid = fork();
        if (pid != 0)
            return;
        setup();
        // A SIGQUIT would leave a core file behind.
        const rlimit no_core{0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
        exec_program(argv);
    }
    ~spawned() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    spawned(const spawned&) = delete;
    spawned& operator=(const spawned&) = delete;

    // The exit status, 128 + n for a death by signal n, or -1 on a hang.
    int wait_for_exit() {
        int status = 0;
        if (!eventually([&] { return waitpid(pid, &status, WNOHANG) == pid; }))
            return -1;
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    // The exit status (as wait_for_exit gives it) once the program has ended, or -1 while it runs.
    int exit_status_now() {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) != pid)
            return -1;
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    pid_t pid = -1;
};

// The first child of process, or -1 while it has none.
inline pid_t first_child(pid_t process) {
    const std::string self = std::to_string(process);
    std::istringstream children(read_file("/proc/" + self + "/task/" + self + "/children"));
    pid_t child = -1;
    children >> child;
    return child;
}
