#include "bench/row_calls.h"

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <vector>

namespace boardtools {

namespace {

constexpr int BATCHES = 7;
constexpr int CALLS_PER_BATCH = 20000;

using clock_type = std::chrono::steady_clock;

template <typename Call> double median_seconds_per_call(Call call) {
    std::vector<double> batches;
    for (int batch = 0; batch < BATCHES; ++batch) {
        const auto start = clock_type::now();
        for (int i = 0; i < CALLS_PER_BATCH; ++i)
            call(i);
        const std::chrono::duration<double> took = clock_type::now() - start;
        batches.push_back(took.count() / CALLS_PER_BATCH);
    }
    std::sort(batches.begin(), batches.end());
    return batches[batches.size() / 2];
}

} // namespace

row_call_costs measure_row_calls(const std::string& picture_path, std::size_t row_bytes,
                                 std::size_t rows) {
    row_call_costs costs;
    const int file = open(picture_path.c_str(), O_RDONLY | O_CLOEXEC);
    int pipe_ends[2];
    if (file < 0 || rows == 0)
        return costs;
    if (pipe2(pipe_ends, O_CLOEXEC) != 0) {
        close(file);
        return costs;
    }
    std::vector<char> row(row_bytes);
    costs.read_seconds = median_seconds_per_call([&](int i) {
        const auto offset = static_cast<off_t>((static_cast<std::size_t>(i) % rows) * row_bytes);
        (void)!pread(file, row.data(), row_bytes, offset);
    });
    costs.key_test_seconds = median_seconds_per_call([&](int) {
        pollfd input{pipe_ends[0], POLLIN, 0};
        (void)!poll(&input, 1, 0);
    });
    close(pipe_ends[0]);
    close(pipe_ends[1]);
    close(file);
    return costs;
}

} // namespace boardtools
