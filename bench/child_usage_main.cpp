// child_usage PROGRAM [ARGS...]: runs PROGRAM as a child and prints on the
// error stream "child_usage: maxrss=N cpu=T wall=T" (N kilobytes, ru_maxrss,
// and T seconds of processor time, ru_utime + ru_stime, from wait4; the wall
// seconds from start to end); exits with PROGRAM's status. The figures of a
// child include the memory of the process it was forked from, so the
// benchmark forks bmpload from this small process and not from itself.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int CANNOT_RUN = 127;

double seconds(const timeval& time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: child_usage PROGRAM [ARGS...]\n", stderr);
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[1], argv + 1);
        std::fprintf(stderr, "child_usage: cannot run %s: %s\n", argv[1], std::strerror(errno));
        _exit(CANNOT_RUN);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status))
        return CANNOT_RUN;
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
    std::fprintf(stderr, "child_usage: maxrss=%ld cpu=%.6f wall=%.6f\n", usage.ru_maxrss,
                 seconds(usage.ru_utime) + seconds(usage.ru_stime), wall.count());
    return WEXITSTATUS(status);
}
