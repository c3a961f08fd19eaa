// Running the project's programs from the benchmarks: standard input and
// output on /dev/null, the error stream collected.
#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace boardtools {

struct program_run {
    int status = -1; // the exit status; -1 when it did not exit normally
    std::string err;
};

// Runs argv (argv[0] a path) to its end with "NAME=value" entries of env set
// on top of this process's environment, standard input read from the file
// input when one is named.
program_run run_program(const std::vector<std::string>& argv,
                        const std::vector<std::string>& env = {}, const std::string& input = "");

// Starts argv in the background, its error stream into the file err (by
// default /dev/null too), with env and input as run_program takes them; -1
// when it cannot be started.
pid_t start_program(const std::vector<std::string>& argv, const std::string& err = "/dev/null",
                    const std::vector<std::string>& env = {}, const std::string& input = "");
// Ends a program that start_program started: SIGTERM, then waits for it.
void stop_program(pid_t pid);

// What the scheduler counts of the threads of pid (/proc/PID/task/*/schedstat):
// the time they ran, in seconds, -1 when it cannot be read (exact, where
// utime and stime are sampled at the clock tick); and how many times they
// were given a processor, each a wake-up or a return after being put aside.
struct scheduled {
    double seconds = -1;
    std::uint64_t times = 0;
};
scheduled scheduled_of(pid_t pid);
inline double ran_seconds(pid_t pid) {
    return scheduled_of(pid).seconds;
}

} // namespace boardtools
