#include "tests/support/process.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

void apply_env(const std::vector<std::string>& extra_env) {
    for (const std::string& entry : extra_env) {
        const auto eq = entry.find('=');
        const std::string name = entry.substr(0, eq);
        const std::string value = eq == std::string::npos ? "" : entry.substr(eq + 1);
        if (value.empty())
            unsetenv(name.c_str());
        else
            setenv(name.c_str(), value.c_str(), 1);
    }
}

[[noreturn]] void exec_child(const std::vector<std::string>& argv,
                             const std::vector<std::string>& extra_env, int in, int out, int err) {
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    apply_env(extra_env);
    exec_program(argv);
}

// Feeds input and collects both outputs until both close, without deadlocking on full pipes.
void pump(int in, int out, int err, const std::string& input, run_result& result) {
    std::size_t sent = 0;
    if (input.empty()) {
        close(in);
        in = -1;
    }
    char buffer[65536];
    while (out >= 0 || err >= 0) {
        pollfd fds[3] = {{out, POLLIN, 0}, {err, POLLIN, 0}, {in, POLLOUT, 0}};
        if (poll(fds, 3, -1) < 0 && errno != EINTR)
            break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                (i == 0 ? result.out : result.err).append(buffer, n);
            } else {
                close(fds[i].fd);
                (i == 0 ? out : err) = -1;
            }
        }
        if (in >= 0 && fds[2].revents != 0) {
            const ssize_t n = write(in, input.data() + sent, input.size() - sent);
            if (n > 0)
                sent += n;
            if (n < 0 || sent == input.size()) {
                close(in);
                in = -1;
            }
        }
    }
    if (in >= 0)
        close(in);
}

} // namespace

void exec_program(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // The test runner ignores SIGPIPE, and an ignored signal is inherited.
    signal(SIGPIPE, SIG_DFL);
    execv(args[0], args.data());
    _exit(127);
}

run_result run_program(const std::vector<std::string>& argv, const std::string& input,
                       const std::vector<std::string>& extra_env) {
    int in[2], out[2], err[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    signal(SIGPIPE, SIG_IGN);
    const pid_t pid = fork();
    if (pid == 0)
        exec_child(argv, extra_env, in[0], out[1], err[1]);
    close(in[0]);
    close(out[1]);
    close(err[1]);
    run_result result;
    pump(in[1], out[0], err[0], input, result);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

std::string stage_bin(const std::string& name) {
    return std::string(STAGE_BIN) + "/" + name;
}

std::string read_file(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream data;
    data << file.rdbuf();
    return data.str();
}

void write_file(const std::string& path, const std::string& data) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(data.data(), static_cast<std::streamsize>(data.size()));
}

temp_dir::temp_dir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "boardtest-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    path = pattern;
}

temp_dir::~temp_dir() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}
