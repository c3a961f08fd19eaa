// bench_report: measures the link end to end and prints one Markdown table
// of all the figures, each beside its target. The transfers and the bare
// ring are run in turn, round after round, on the same two processors, and
// their medians compared: the speed of this machine drifts between runs.
#include "bench/board_cost.h"
#include "bench/encode_bench.h"
#include "bench/peak_memory.h"
#include "bench/pictures.h"
#include "bench/ring_pump.h"
#include "bench/transfer.h"
#include "bench/view_cost.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace boardtools;

namespace {

constexpr int ROUNDS = 9;
constexpr double TRANSFER_TARGET = 0.95;      // of ring_pump, for every picture
constexpr double ENCODE_TARGET = 20;          // times ring_pump, on the noise rows
constexpr double IDLE_TARGET = 0.005;         // of one core
constexpr double WAKE_TARGET = 0.002;         // seconds, median
constexpr double MEMORY_TOLERANCE = 0.10;     // between the smallest and the largest picture
constexpr double PER_ROW_TOLERANCE = 0.10;    // between 256 and 16384 rows
constexpr double VIEW_TRANSFER_TARGET = 0.90; // of the same transfer without the view
constexpr const char* ENCODE_MIN_TIME = "--benchmark_min_time=0.5";
constexpr double MEGA = 1e6;

const picture_kind NOISE_1024 = {"noise-1024x1024", picture_pattern::noise, 1024, 1024};
const picture_kind FLAT = {"flat-1024x1024", picture_pattern::flat, 1024, 1024};
const picture_kind GRADIENT = {"gradient-1024x1024", picture_pattern::gradient, 1024, 1024};
const picture_kind NOISE_256 = {"noise-1024x256", picture_pattern::noise, 1024, 256};
const picture_kind NOISE_4096 = {"noise-1024x4096", picture_pattern::noise, 1024, 4096};
const picture_kind NOISE_16384 = {"noise-1024x16384", picture_pattern::noise, 1024, 16384};
const picture_kind TINY = {"noise-16x16", picture_pattern::noise, 16, 16};

// The pictures whose cost per row must stay flat, fewest rows first.
const std::vector<picture_kind> ROW_SERIES = {NOISE_256, NOISE_1024, NOISE_4096, NOISE_16384};

double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

const char* verdict(bool met) {
    return met ? "yes" : "**no**";
}

struct transfer_series {
    picture_kind kind;
    std::string path;
    std::uint64_t bytes = 0;
    std::vector<double> seconds;
    std::vector<double> transfer_rates;
    std::vector<double> pump_rates; // ring_pump of the same bytes, right after each transfer
    double ratio() const { return median(transfer_rates) / median(pump_rates); }
};

// Every picture once per round, each followed by the bare ring with the
// same number of bytes; false after saying which run failed.
bool run_transfers(std::vector<transfer_series>& series, const cpu_pair& pair) {
    for (int round = 0; round < ROUNDS; ++round) {
        for (transfer_series& one : series) {
            const transfer_figures figures = run_transfer(one.path, pair);
            if (!figures.ok) {
                std::fprintf(stderr, "bench: the transfer of %s failed\n", one.path.c_str());
                return false;
            }
            const double pump = ring_pump_bytes_per_second(figures.bytes, pair);
            if (pump == 0) {
                std::fputs("bench: ring_pump could not run\n", stderr);
                return false;
            }
            one.bytes = figures.bytes;
            one.seconds.push_back(figures.seconds);
            one.transfer_rates.push_back(figures.bytes_per_second());
            one.pump_rates.push_back(pump);
        }
    }
    return true;
}

// Keeps each benchmark's counters, by name, and prints nothing.
class collecting_reporter : public benchmark::BenchmarkReporter {
  public:
    bool ReportContext(const Context&) override { return true; }
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            for (const auto& [name, counter] : run.counters)
                figures[run.benchmark_name()][name] = counter.value;
    }
    std::map<std::string, std::map<std::string, double>> figures;
};

collecting_reporter run_encode_benchmarks(const std::vector<picture_kind>& kinds) {
    for (const picture_kind& kind : kinds)
        register_encode_benchmarks(kind);
    char program[] = "bench_report";
    char min_time[64];
    std::snprintf(min_time, sizeof min_time, "%s", ENCODE_MIN_TIME);
    char* args[] = {program, min_time, nullptr};
    int count = 2;
    benchmark::Initialize(&count, args);
    collecting_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    return reporter;
}

std::string cpu_model() {
    std::ifstream info("/proc/cpuinfo");
    for (std::string line; std::getline(info, line);) {
        if (line.rfind("model name", 0) == 0)
            return line.substr(line.find(':') + 2);
    }
    return "unknown";
}

void print_transfers(const std::vector<transfer_series>& series) {
    for (const transfer_series& one : series) {
        const bool met = one.ratio() >= TRANSFER_TARGET;
        std::printf(
            "| transfer, %s (%.2f MB) | %.2f MB/s = %.2f x ring_pump (%.2f MB/s, same bytes) "
            "| >= %.2f x | %s |\n",
            one.kind.name.c_str(), static_cast<double>(one.bytes) / MEGA,
            median(one.transfer_rates) / MEGA, one.ratio(), median(one.pump_rates) / MEGA,
            TRANSFER_TARGET, verdict(met));
    }
}

void print_cost_per_row(const std::vector<transfer_series>& series) {
    std::string shown;
    double fewest = 0;
    double most = 0;
    for (const picture_kind& kind : ROW_SERIES) {
        const auto one = std::find_if(series.begin(), series.end(), [&](const transfer_series& s) {
            return s.kind.name == kind.name;
        });
        const double per_row = median(one->seconds) / kind.height;
        char figure[64];
        std::snprintf(figure, sizeof figure, "%s%d rows %.1f us", shown.empty() ? "" : ", ",
                      kind.height, per_row * MEGA);
        shown += figure;
        if (fewest == 0)
            fewest = per_row;
        most = per_row;
    }
    const double change = most / fewest - 1;
    std::printf("| transfer cost per row, noise 1024 wide | %s (%+.0f%%) | flat (within %.0f%%) | "
                "%s |\n",
                shown.c_str(), change * 100, PER_ROW_TOLERANCE * 100,
                verdict(std::abs(change) <= PER_ROW_TOLERANCE));
}

void print_encode(collecting_reporter& encode, const std::vector<picture_kind>& kinds,
                  double pump_rate) {
    for (const picture_kind& kind : kinds) {
        auto& encoded = encode.figures["encode_row/" + kind.name];
        auto& copied = encode.figures["memcpy_row/" + kind.name];
        const double ratio = encoded["packet_bytes_per_second"] / pump_rate;
        const bool noise = kind.pattern == picture_pattern::noise;
        char target[32] = "";
        if (noise)
            std::snprintf(target, sizeof target, ">= %.0f x", ENCODE_TARGET);
        std::printf("| encode_row, %s rows | %.0f MB/s of row bytes, %.0f MB/s of packet bytes = "
                    "%.0f x ring_pump | %s | %s |\n",
                    kind.name.c_str(), encoded["bytes_per_second"] / MEGA,
                    encoded["packet_bytes_per_second"] / MEGA, ratio, target,
                    noise ? verdict(ratio >= ENCODE_TARGET) : "");
        std::printf("| memcpy of the same rows | %.0f MB/s | | |\n",
                    copied["bytes_per_second"] / MEGA);
    }
}

void print_board_cost(const board_cost& cost) {
    std::printf("| boardsim idle, run time over 3 s | %.2f%% of one core | <= %.1f%% | %s |\n",
                cost.idle_core_share * 100, IDLE_TARGET * 100,
                verdict(cost.idle_core_share <= IDLE_TARGET));
    const double wake = median(cost.wake_delays);
    std::printf("| boardsim wake delay after 1 s idle, median of %zu | %.3f ms (%.3f to %.3f) | "
                "<= %.0f ms | %s |\n",
                cost.wake_delays.size(), wake * 1e3,
                *std::min_element(cost.wake_delays.begin(), cost.wake_delays.end()) * 1e3,
                *std::max_element(cost.wake_delays.begin(), cost.wake_delays.end()) * 1e3,
                WAKE_TARGET * 1e3, verdict(wake <= WAKE_TARGET));
}

void print_memory(const std::vector<long>& peaks) {
    const double growth = static_cast<double>(peaks[1]) / static_cast<double>(peaks[0]) - 1;
    std::printf("| bmpload peak memory, %s | %.2f MB | | |\n", TINY.name.c_str(),
                static_cast<double>(peaks[0]) / MEGA);
    std::printf("| bmpload peak memory, %s | %.2f MB (%+.1f%%) | within %.0f%% | %s |\n",
                NOISE_16384.name.c_str(), static_cast<double>(peaks[1]) / MEGA, growth * 100,
                MEMORY_TOLERANCE * 100, verdict(std::abs(growth) <= MEMORY_TOLERANCE));
}

void print_view_cost(const view_cost& cost) {
    const double with = median(cost.rates_with);
    const double without = median(cost.rates_without);
    std::printf("| transfer with --view, %s (boardsim alone) | %.2f MB/s = %.2f x without it "
                "(%.2f MB/s) | >= %.2f x | %s |\n",
                NOISE_1024.name.c_str(), with / MEGA, with / without, without / MEGA,
                VIEW_TRANSFER_TARGET, verdict(with / without >= VIEW_TRANSFER_TARGET));
    std::printf("| boardsim --view idle, run time over 3 s | %.2f%% of one core, of which the "
                "view's thread %.3f%% | view <= %.1f%% | %s |\n",
                cost.idle_core_share * 100, cost.view_thread_share * 100, IDLE_TARGET * 100,
                verdict(cost.view_thread_share <= IDLE_TARGET));
}

std::string picture_path(const std::string& scratch, const picture_kind& kind) {
    return scratch + "/" + kind.name + ".bmp";
}

// Writes every picture into scratch; series gets one entry per transferred picture.
bool write_pictures(const std::string& scratch, std::vector<transfer_series>& series) {
    for (const picture_kind& kind :
         {NOISE_1024, FLAT, GRADIENT, NOISE_256, NOISE_4096, NOISE_16384, TINY}) {
        const std::string path = picture_path(scratch, kind);
        if (!write_picture_file(kind, path)) {
            std::fprintf(stderr, "bench: cannot write %s\n", path.c_str());
            return false;
        }
        if (kind.name == TINY.name)
            continue;
        transfer_series one;
        one.kind = kind;
        one.path = path;
        series.push_back(one);
    }
    return true;
}

void print_table(const cpu_pair& pair, const std::vector<transfer_series>& series,
                 collecting_reporter& encode, const std::vector<picture_kind>& encoded,
                 const board_cost& cost, const view_cost& view, const std::vector<long>& peaks) {
    const std::vector<double>& pumps = series.front().pump_rates;
    const double pump_rate = median(pumps);
    std::printf("Measured on %u processors (%s), PC side on processor %d, board side on %d; "
                "medians of %d interleaved rounds.\n\n",
                std::thread::hardware_concurrency(), cpu_model().c_str(), pair.pc, pair.board,
                ROUNDS);
    std::printf("| figure | measured | target | met |\n|---|---|---|---|\n");
    std::printf("| ring_pump, %.2f MB | %.2f MB/s (%.2f to %.2f in %zu trials) | | |\n",
                static_cast<double>(series.front().bytes) / MEGA, pump_rate / MEGA,
                *std::min_element(pumps.begin(), pumps.end()) / MEGA,
                *std::max_element(pumps.begin(), pumps.end()) / MEGA, pumps.size());
    print_transfers(series);
    print_cost_per_row(series);
    print_encode(encode, encoded, pump_rate);
    print_board_cost(cost);
    print_view_cost(view);
    print_memory(peaks);
}

} // namespace

int main() {
    cpu_pair pair;
    if (!choose_cpu_pair(pair)) {
        std::fputs("bench: needs two processors\n", stderr);
        return 1;
    }
    // The encoder and the wake-up probe run here, on the PC's processor, as bmpload would.
    if (!pin_to_cpu(pair.pc)) {
        std::fprintf(stderr, "bench: cannot keep to processor %d\n", pair.pc);
        return 1;
    }
    char scratch_template[] = "/tmp/bench-XXXXXX";
    if (mkdtemp(scratch_template) == nullptr) {
        std::perror("bench: scratch folder");
        return 1;
    }
    const std::string scratch = scratch_template;

    std::vector<transfer_series> series;
    if (!write_pictures(scratch, series)) {
        std::filesystem::remove_all(scratch);
        return 1;
    }

    std::fprintf(stderr, "bench: %d rounds of transfers and ring_pump...\n", ROUNDS);
    const bool transfers_ran = run_transfers(series, pair);
    std::fputs("bench: encode_row...\n", stderr);
    const std::vector<picture_kind> encoded = {NOISE_1024, FLAT, GRADIENT};
    collecting_reporter encode = run_encode_benchmarks(encoded);
    std::fputs("bench: boardsim idle and wake-up...\n", stderr);
    const board_cost cost = measure_board_cost(scratch + "/idle-window", pair);
    std::fputs("bench: boardsim --view on a virtual display...\n", stderr);
    const view_cost view =
        measure_view_cost(picture_path(scratch, NOISE_1024), scratch, pair, ROUNDS);
    std::fputs("bench: bmpload memory...\n", stderr);
    const std::vector<long> peaks =
        bmpload_peak_memory({picture_path(scratch, TINY), picture_path(scratch, NOISE_16384)},
                            scratch + "/memory-window", pair);
    std::filesystem::remove_all(scratch);
    if (!transfers_ran || !cost.ok || !view.ok || peaks[0] == 0 || peaks[1] == 0) {
        std::fputs("bench: a measurement failed\n", stderr);
        return 1;
    }

    print_table(pair, series, encode, encoded, cost, view, peaks);
    return 0;
}
