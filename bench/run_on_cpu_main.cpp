// run_on_cpu CPU PROGRAM [ARGS...]: runs PROGRAM kept on processor CPU. The
// transfer benchmark puts bmpload on the PC's processor this way, below the
// boardsim that starts it.
#include "bench/cpu_pair.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

using namespace boardtools;

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: run_on_cpu CPU PROGRAM [ARGS...]\n", stderr);
        return 2;
    }
    if (!pin_to_cpu(std::atoi(argv[1]))) {
        std::fprintf(stderr, "run_on_cpu: cannot keep to processor %s\n", argv[1]);
        return 127;
    }
    execvp(argv[2], argv + 2);
    std::fprintf(stderr, "run_on_cpu: cannot run %s: %s\n", argv[2], std::strerror(errno));
    return 127;
}
