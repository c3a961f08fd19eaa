// peak_rss PROGRAM [ARGS...]: runs PROGRAM as a child and prints on the error
// stream "peak_rss: maxrss=N" (N kilobytes, ru_maxrss from wait4); exits with
// PROGRAM's status. The figure of a child includes the memory of the process
// it was forked from, so the benchmark forks bmpload from this small process
// and not from itself.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int CANNOT_RUN = 127;

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: peak_rss PROGRAM [ARGS...]\n", stderr);
        return 2;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[1], argv + 1);
        std::fprintf(stderr, "peak_rss: cannot run %s: %s\n", argv[1], std::strerror(errno));
        _exit(CANNOT_RUN);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status))
        return CANNOT_RUN;
    std::fprintf(stderr, "peak_rss: maxrss=%ld\n", usage.ru_maxrss);
    return WEXITSTATUS(status);
}
