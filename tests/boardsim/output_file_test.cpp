// A write into a pipe that its reader does not take: it waits while no stop
// signal came since the write was asked for, and ends, told, when one did,
// whether it came before the write began or during its wait. A reader that
// still reads gets everything, stop or not.
#include "boardsim/output_file.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace boardtools;

namespace {

// A pipe of one page, its write end an output_file; more than it holds.
struct full_pipe {
    full_pipe() {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
            throw std::runtime_error("pipe failed");
        reader = fds[0];
        out = std::make_unique<output_file>(fds[1]);
        const int size = fcntl(reader, F_SETPIPE_SZ, 4096);
        bytes.assign(static_cast<std::size_t>(size) * 4, 'p');
    }
    ~full_pipe() { close(reader); }

    // What the pipe holds now.
    std::string read_all() {
        std::string got;
        char chunk[4096];
        ssize_t n = 0;
        while ((n = read(reader, chunk, sizeof chunk)) > 0)
            got.append(chunk, static_cast<std::size_t>(n));
        return got;
    }

    int reader = -1;
    std::unique_ptr<output_file> out;
    std::vector<std::uint8_t> bytes;
};

bool write_all(full_pipe& p, const stop_watch& stops, std::string& reason) {
    return p.out->write_all(p.bytes.data(), p.bytes.size(), stops, reason);
}

TEST(output_file, a_stop_before_the_write_ends_its_wait) {
    full_pipe p;
    std::atomic<unsigned> taken{0};
    const stop_watch asked(taken);
    ++taken;
    std::string reason;
    EXPECT_FALSE(write_all(p, asked, reason));
    EXPECT_EQ(reason, WRITE_INTERRUPTED);
}

TEST(output_file, a_stop_during_the_wait_ends_it) {
    full_pipe p;
    std::atomic<unsigned> taken{0};
    const stop_watch asked(taken);
    std::thread stop([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ++taken;
    });
    std::string reason;
    EXPECT_FALSE(write_all(p, asked, reason));
    stop.join();
    EXPECT_EQ(reason, WRITE_INTERRUPTED);
}

// A reader that is slow but reads, every 60 ms.
struct slow_reader {
    explicit slow_reader(full_pipe& p)
        : thread([this, &p] {
              while (!done) {
                  std::this_thread::sleep_for(std::chrono::milliseconds(60));
                  got += p.read_all();
              }
          }) {}
    std::string finish(full_pipe& p) {
        done = true;
        thread.join();
        return got + p.read_all();
    }
    std::atomic<bool> done{false};
    std::string got;
    std::thread thread;
};

TEST(output_file, waits_for_a_reader_that_reads_stop_or_not) {
    for (const bool stopped : {false, true}) {
        full_pipe p;
        std::atomic<unsigned> taken{0};
        const stop_watch asked(taken);
        if (stopped)
            ++taken;
        slow_reader reader(p);
        std::string reason;
        EXPECT_TRUE(write_all(p, asked, reason)) << reason;
        EXPECT_TRUE(p.out->close(reason)) << reason;
        EXPECT_EQ(reader.finish(p), std::string(p.bytes.begin(), p.bytes.end())) << stopped;
    }
}

} // namespace
