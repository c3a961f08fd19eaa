// Running the installed programs from tests: argv, bytes on standard input,
// both output streams captured, and scratch folders that clean up after themselves.
#pragma once

#include <string>
#include <vector>

struct run_result {
    int status = -1; // the exit status, or 128 + n when the program died of signal n
    std::string out;
    std::string err;
};

// Runs argv[0] (a path) with input on standard input; extra_env holds "NAME=value"
// entries set on top of this process's environment ("NAME=" with nothing after it unsets).
run_result run_program(const std::vector<std::string>& argv, const std::string& input,
                       const std::vector<std::string>& extra_env = {});

// Replaces this (forked) process with argv[0], SIGPIPE back at its default as
// from a shell; exits 127 when the program cannot be started.
[[noreturn]] void exec_program(const std::vector<std::string>& argv);

// The path of an installed program, as the stage fixture installed it.
std::string stage_bin(const std::string& name);

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& data);

// A fresh private folder under the system's temporary folder, removed with all it holds.
struct temp_dir {
    temp_dir();
    ~temp_dir();
    temp_dir(const temp_dir&) = delete;
    temp_dir& operator=(const temp_dir&) = delete;
    std::string file(const std::string& name) const { return path + "/" + name; }
    std::string path;
};
