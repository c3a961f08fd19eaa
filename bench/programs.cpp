#include "bench/programs.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

namespace boardtools {

namespace {

constexpr int CANNOT_RUN = 127;

[[noreturn]] void exec_child(const std::vector<std::string>& argv,
                             const std::vector<std::string>& env, int err,
                             const std::string& input = "") {
    const int nothing = open("/dev/null", O_RDWR | O_CLOEXEC);
    const int in = input.empty() ? nothing : open(input.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        _exit(CANNOT_RUN);
    dup2(in, STDIN_FILENO);
    dup2(nothing, STDOUT_FILENO);
    dup2(err < 0 ? nothing : err, STDERR_FILENO);
    for (const std::string& entry : env)
        putenv(const_cast<char*>(entry.c_str()));
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(CANNOT_RUN);
}

} // namespace

program_run run_program(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                        const std::string& input) {
    program_run run;
    int err[2];
    if (pipe2(err, O_CLOEXEC) != 0)
        return run;
    const pid_t pid = fork();
    if (pid == 0)
        exec_child(argv, env, err[1], input);
    close(err[1]);
    char buffer[4096];
    for (ssize_t n; (n = read(err[0], buffer, sizeof buffer)) != 0;) {
        if (n > 0)
            run.err.append(buffer, static_cast<std::size_t>(n));
        else if (errno != EINTR)
            break;
    }
    close(err[0]);
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        run.status = WEXITSTATUS(status);
    return run;
}

pid_t start_program(const std::vector<std::string>& argv, const std::string& err,
                    const std::vector<std::string>& env, const std::string& input) {
    const pid_t pid = fork();
    if (pid == 0)
        exec_child(argv, env, open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), input);
    return pid;
}

void stop_program(pid_t pid) {
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
}

scheduled scheduled_of(pid_t pid) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    scheduled counted{0, 0};
    std::error_code failed;
    for (const auto& task : std::filesystem::directory_iterator(tasks, failed)) {
        std::ifstream schedstat(task.path() / "schedstat");
        unsigned long long ran_ns = 0;
        unsigned long long waited_ns = 0;
        unsigned long long times = 0;
        if (!(schedstat >> ran_ns >> waited_ns >> times))
            return {};
        counted.seconds += static_cast<double>(ran_ns) / 1e9;
        counted.times += times;
    }
    return failed ? scheduled{} : counted;
}

} // namespace boardtools
