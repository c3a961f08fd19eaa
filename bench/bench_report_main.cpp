// bench_report: measures the link end to end and prints one Markdown table
// of all the figures, each beside its target. The transfers and the bare
// ring are run in turn, round after round, on the same two processors, and
// their medians compared: the speed of this machine drifts between runs.
#include "bench/board_cost.h"
#include "bench/dos_bench.h"
#include "bench/encode_bench.h"
#include "bench/peak_memory.h"
#include "bench/picture_bench.h"
#include "bench/pictures.h"
#include "bench/ring_pump.h"
#include "bench/row_calls.h"
#include "bench/slow_board.h"
#include "bench/transfer.h"
#include "bench/view_cost.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cinttypes>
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
constexpr double TRANSFER_TARGET = 0.95; // of ring_pump, for every picture but the flat one
// Of a memcpy of the same rows in the same run, in row bytes, on the noise
// rows: the copy is what taking a row costs at best, and unlike ring_pump it
// keeps its speed from run to run.
constexpr double ENCODE_TARGET = 0.025;
constexpr double ROW_CALLS_TARGET = 2;        // times a row's read and key test, per flat row
constexpr double IDLE_TARGET = 0.001;         // of one core, after QUIET
constexpr double QUIET_WAKE_TARGET = 0.020;   // seconds, after a quiet spell
constexpr double BUSY_WAKE_TARGET = 0.002;    // seconds, within a second after traffic
constexpr double MEMORY_TOLERANCE = 0.10;     // between the smallest and the largest picture
constexpr double PER_ROW_TOLERANCE = 0.10;    // between 256 and 4096 stored rows
constexpr int FRAME_ROWS = 4096;              // rows past these fall outside the board's frame
constexpr double VIEW_TRANSFER_TARGET = 0.90; // of the same transfer without the view
constexpr double VIEW_IDLE_TARGET = 0.005;    // of one core, the view program's
constexpr const char* ENCODE_MIN_TIME = "--benchmark_min_time=0.5";
constexpr double MEGA = 1e6;
// The DOS table: BMPLOAD.COM against the reference put, per ring byte, or
// per pixel for the flat picture, whose ring bytes are few.
constexpr double DOS_SIZE_TARGET = 16384;
constexpr double DOS_FULL_SHARE_LIMIT = 0.01;
constexpr std::size_t DOS_TARGETS = 4;
struct dos_target {
    bool per_pixel;
    double limit;
};
dos_target dos_target_of(const std::string& picture) {
    if (picture == "noise")
        return {false, 2};
    if (picture == "gradient")
        return {false, 3};
    return {true, 3};
}
constexpr double PERCENT = 100;
// boardpic on every photograph: what the board shows, blurred, within this
// of the ceiling and at least this above the best of the recipes it replaces.
constexpr double CEILING_TOLERANCE_DB = 1;
constexpr double OVER_RECIPES_DB = 4;
// Beside the README's photograph recipe, on the same input, in the same run.
constexpr double PICTURE_TIME_TARGET = 0.25;
constexpr double PICTURE_MEMORY_TARGET = 0.5;
constexpr int PICTURE_TARGETS_PER_PHOTOGRAPH = 2;
constexpr int PICTURE_COST_INPUTS = 2;
constexpr int PICTURE_TARGETS_PER_INPUT = 2;

const picture_kind NOISE_1024 = {"noise-1024x1024", picture_pattern::noise, 1024, 1024};
const picture_kind FLAT = {"flat-1024x1024", picture_pattern::flat, 1024, 1024};
const picture_kind FLAT_256 = {"flat-1024x256", picture_pattern::flat, 1024, 256};
const picture_kind GRADIENT = {"gradient-1024x1024", picture_pattern::gradient, 1024, 1024};
const picture_kind NOISE_256 = {"noise-1024x256", picture_pattern::noise, 1024, 256};
const picture_kind NOISE_4096 = {"noise-1024x4096", picture_pattern::noise, 1024, 4096};
const picture_kind NOISE_16384 = {"noise-1024x16384", picture_pattern::noise, 1024, 16384};
const picture_kind TINY = {"noise-16x16", picture_pattern::noise, 16, 16};

// The pictures loaded at full speed, in each round.
const std::vector<picture_kind> TRANSFERRED = {NOISE_1024, FLAT,       FLAT_256,   GRADIENT,
                                               NOISE_256,  NOISE_4096, NOISE_16384};
// The pictures whose cost per stored row must stay flat, fewest rows first.
const std::vector<picture_kind> ROW_SERIES = {NOISE_256, NOISE_1024, NOISE_4096};

// Loads through a slow board: pictures of about 5 s at each rate (noise rows
// are about 1.07 kB of packets each), a few runs of each.
struct slow_case {
    std::uint64_t rate; // bytes a second
    picture_kind kind;
};
const std::vector<slow_case> SLOW_CASES = {
    {5000, {"noise-1024x24", picture_pattern::noise, 1024, 24}},
    {50000, {"noise-1024x240", picture_pattern::noise, 1024, 240}},
    {500000, {"noise-1024x2400", picture_pattern::noise, 1024, 2400}}};
constexpr int SLOW_RUNS = 3;
constexpr double SLOW_CPU_TARGET = 0.05;      // of one core, up to 50 kB/s
constexpr double FAST_SLOW_CPU_TARGET = 0.10; // of one core, at 500 kB/s
constexpr std::uint64_t FAST_SLOW_RATE = 500000;
constexpr double STARVED_TARGET = 0.01; // of the load
// boardcmd fed a piped file of commands that take about 5 s at 1 kB/s.
constexpr std::uint64_t BOARDCMD_RATE = 1000;
constexpr const char* BOARDCMD_LINE = "LUT 17 1,2,3\n"; // no answer
constexpr int BOARDCMD_LINES = 400;

// A median with the spread of the figures around it: the quartiles of many
// figures, the lowest and the highest of a few, or of all when asked.
struct spread {
    double median = 0;
    double low = 0;
    double high = 0;
    std::size_t count = 0;
};

constexpr std::size_t QUARTILES_FROM = 5;

double at_fraction(const std::vector<double>& sorted, double fraction) {
    const double place = fraction * static_cast<double>(sorted.size() - 1);
    const auto below = static_cast<std::size_t>(place);
    const std::size_t above = std::min(below + 1, sorted.size() - 1);
    return sorted[below] + (sorted[above] - sorted[below]) * (place - static_cast<double>(below));
}

spread spread_of(std::vector<double> values, bool whole_range = false) {
    spread s;
    s.count = values.size();
    if (values.empty())
        return s;
    std::sort(values.begin(), values.end());
    const bool quartiles = !whole_range && values.size() >= QUARTILES_FROM;
    s.median = at_fraction(values, 0.5);
    s.low = quartiles ? at_fraction(values, 0.25) : values.front();
    s.high = quartiles ? at_fraction(values, 0.75) : values.back();
    return s;
}

double median(const std::vector<double>& values) {
    return spread_of(values).median;
}

// "median (low to high)", each figure times scale.
std::string shown(const spread& s, double scale, const char* unit, int decimals) {
    char text[128];
    std::snprintf(text, sizeof text, "%.*f%s (%.*f to %.*f)", decimals, s.median * scale, unit,
                  decimals, s.low * scale, decimals, s.high * scale);
    return text;
}

constexpr const char* MET = "yes";
constexpr const char* MISSED = "**no**";
constexpr const char* SPREAD_TOO_WIDE = "spread too wide";

// Every verdict given, for the line that ends the table and the exit status.
struct verdict_count {
    int met = 0;
    int missed = 0;
    int undecided = 0;
};
verdict_count verdicts;

const char* counted(const char* verdict) {
    if (verdict == MET)
        ++verdicts.met;
    else if (verdict == MISSED)
        ++verdicts.missed;
    else
        ++verdicts.undecided;
    return verdict;
}

// A verdict only when the whole spread is on one side of the target.
const char* at_least(const spread& s, double target) {
    if (s.low >= target)
        return counted(MET);
    return counted(s.high < target ? MISSED : SPREAD_TOO_WIDE);
}

const char* judge_at_most(const spread& s, double target) {
    if (s.high <= target)
        return MET;
    return s.low > target ? MISSED : SPREAD_TOO_WIDE;
}

const char* at_most(const spread& s, double target) {
    return counted(judge_at_most(s, target));
}

const char* within(const spread& s, double tolerance) {
    if (s.low >= -tolerance && s.high <= tolerance)
        return counted(MET);
    return counted(s.high < -tolerance || s.low > tolerance ? MISSED : SPREAD_TOO_WIDE);
}

struct transfer_series {
    picture_kind kind;
    std::string path;
    std::uint64_t bytes = 0;
    std::vector<double> seconds;
    std::vector<double> transfer_rates;
    std::vector<double> pump_rates; // ring_pump of the same bytes, right after each transfer
    // Each round's transfer over the ring_pump right after it.
    std::vector<double> ratios() const {
        std::vector<double> each;
        for (std::size_t i = 0; i < transfer_rates.size(); ++i)
            each.push_back(transfer_rates[i] / pump_rates[i]);
        return each;
    }
};

const transfer_series& series_of(const std::vector<transfer_series>& series,
                                 const picture_kind& kind) {
    return *std::find_if(series.begin(), series.end(),
                         [&](const transfer_series& s) { return s.kind.name == kind.name; });
}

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
        if (one.kind.pattern == picture_pattern::flat)
            continue;
        const spread ratio = spread_of(one.ratios());
        std::printf("| transfer, %s (%.2f MB) | %s = %s x ring_pump (%s, same bytes) | >= %.2f x | "
                    "%s |\n",
                    one.kind.name.c_str(), static_cast<double>(one.bytes) / MEGA,
                    shown(spread_of(one.transfer_rates), 1 / MEGA, " MB/s", 1).c_str(),
                    shown(ratio, 1, "", 2).c_str(),
                    shown(spread_of(one.pump_rates), 1 / MEGA, " MB/s", 1).c_str(), TRANSFER_TARGET,
                    at_least(ratio, TRANSFER_TARGET));
    }
}

// Round by round, the time that more's load takes past fewer's, per row of rows.
std::vector<double> time_per_added_row(const transfer_series& fewer, const transfer_series& more,
                                       int rows) {
    std::vector<double> per_row;
    for (std::size_t i = 0; i < more.seconds.size(); ++i)
        per_row.push_back((more.seconds[i] - fewer.seconds[i]) / rows);
    return per_row;
}

// A flat row is a handful of bytes on the ring: the row's system calls bound
// it, not the ring. Its time is what the 768 more rows of the taller picture
// add, round by round, so that the palette and the start of a load do not count.
void print_flat_rows(const std::vector<transfer_series>& series, const row_call_costs& calls) {
    const transfer_series& few = series_of(series, FLAT_256);
    const transfer_series& many = series_of(series, FLAT);
    const int more_rows = many.kind.height - few.kind.height;
    const spread row = spread_of(time_per_added_row(few, many, more_rows));
    const double target = ROW_CALLS_TARGET * calls.per_row();
    std::printf("| transfer, flat 1024 wide, time per row (%.0f bytes on the ring; %s less %s) | "
                "%s | <= %.2f us (%.0f x a row's read %.2f us + key test %.2f us) | %s |\n",
                static_cast<double>(many.bytes - few.bytes) / more_rows, many.kind.name.c_str(),
                few.kind.name.c_str(), shown(row, MEGA, " us", 2).c_str(), target * MEGA,
                ROW_CALLS_TARGET, calls.read_seconds * MEGA, calls.key_test_seconds * MEGA,
                at_most(row, target));
}

// Per stored row, as the time that more rows add: the palette and the other
// fixed costs of a load weigh less the more rows follow them, so the whole
// time over the rows would fall even if each row cost the same. The rows past
// the frame are dropped by the board, which is cheaper, and are shown apart.
void print_cost_per_row(const std::vector<transfer_series>& series) {
    std::string figures;
    std::vector<std::vector<double>> added; // per round, for each step of ROW_SERIES
    for (std::size_t step = 1; step < ROW_SERIES.size(); ++step) {
        const transfer_series& fewer = series_of(series, ROW_SERIES[step - 1]);
        const transfer_series& more = series_of(series, ROW_SERIES[step]);
        const std::vector<double> per_row =
            time_per_added_row(fewer, more, more.kind.height - fewer.kind.height);
        char figure[96];
        std::snprintf(figure, sizeof figure, "%srows %d to %d %.2f us", figures.empty() ? "" : ", ",
                      fewer.kind.height, more.kind.height, median(per_row) * MEGA);
        figures += figure;
        added.push_back(per_row);
    }
    std::vector<double> changes;
    for (std::size_t i = 0; i < added.front().size(); ++i)
        changes.push_back(added.back()[i] / added.front()[i] - 1);
    const spread change = spread_of(changes);
    std::printf("| transfer cost per stored row, noise 1024 wide (the time more rows add) | %s; "
                "change %s | flat (within %.0f%%) | %s |\n",
                figures.c_str(), shown(change, PERCENT, "%", 0).c_str(),
                PER_ROW_TOLERANCE * PERCENT, within(change, PER_ROW_TOLERANCE));
    const transfer_series& beyond = series_of(series, NOISE_16384);
    const transfer_series& framed = series_of(series, NOISE_4096);
    const std::vector<double> outside =
        time_per_added_row(framed, beyond, beyond.kind.height - FRAME_ROWS);
    std::printf("| transfer cost per row outside the frame (%s past row %d) | %s | | |\n",
                beyond.kind.name.c_str(), FRAME_ROWS,
                shown(spread_of(outside), MEGA, " us", 2).c_str());
}

void print_encode(collecting_reporter& encode, const std::vector<picture_kind>& kinds,
                  double pump_rate) {
    for (const picture_kind& kind : kinds) {
        auto& encoded = encode.figures["encode_row/" + kind.name];
        auto& copied = encode.figures["memcpy_row/" + kind.name];
        const double of_copy = encoded["bytes_per_second"] / copied["bytes_per_second"];
        const bool noise = kind.pattern == picture_pattern::noise;
        char target[32] = "";
        if (noise)
            std::snprintf(target, sizeof target, ">= %.3f x the memcpy", ENCODE_TARGET);
        std::printf("| encode_row, %s rows | %.0f MB/s of row bytes = %.3f x the memcpy below; "
                    "%.0f MB/s of packet bytes = %.0f x ring_pump | %s | %s |\n",
                    kind.name.c_str(), encoded["bytes_per_second"] / MEGA, of_copy,
                    encoded["packet_bytes_per_second"] / MEGA,
                    encoded["packet_bytes_per_second"] / pump_rate, target,
                    noise ? at_least({of_copy, of_copy, of_copy, 1}, ENCODE_TARGET) : "");
        std::printf("| memcpy of the same rows | %.0f MB/s | | |\n",
                    copied["bytes_per_second"] / MEGA);
    }
}

void print_board_cost(const board_cost& cost) {
    const spread idle = spread_of(cost.idle_core_shares, true);
    std::printf("| boardsim idle after 5 s quiet, run time over 3 s, %zu trials | %s of one core | "
                "<= %.1f%% | %s |\n",
                idle.count, shown(idle, PERCENT, "%", 3).c_str(), IDLE_TARGET * PERCENT,
                at_most(idle, IDLE_TARGET));
    const spread quiet = spread_of(cost.quiet_wake_delays, true);
    std::printf("| boardsim wake delay after 8 s quiet, %zu trials | %s | <= %.0f ms | %s |\n",
                quiet.count, shown(quiet, 1e3, " ms", 2).c_str(), QUIET_WAKE_TARGET * 1e3,
                at_most(quiet, QUIET_WAKE_TARGET));
    const spread busy = spread_of(cost.busy_wake_delays, true);
    std::printf("| boardsim wake delay within 1 s after a byte, %zu trials | %s | <= %.0f ms | %s "
                "|\n",
                busy.count, shown(busy, 1e3, " ms", 3).c_str(), BUSY_WAKE_TARGET * 1e3,
                at_most(busy, BUSY_WAKE_TARGET));
}

// A memory image has no doorbell: the board polls, and its idle cost is the
// price of the 20 ms wake-up, not held to the sleeping board's target.
void print_memory_image_cost(const board_cost& cost) {
    const spread idle = spread_of(cost.idle_core_shares, true);
    std::printf("| boardsim --memory (no doorbell) idle after 5 s quiet, run time over 3 s, %zu "
                "trials | %s of one core | | |\n",
                idle.count, shown(idle, PERCENT, "%", 3).c_str());
    const spread quiet = spread_of(cost.quiet_wake_delays, true);
    std::printf("| boardsim --memory wake delay after 8 s quiet, %zu trials | %s | <= %.0f ms | %s "
                "|\n",
                quiet.count, shown(quiet, 1e3, " ms", 2).c_str(), QUIET_WAKE_TARGET * 1e3,
                at_most(quiet, QUIET_WAKE_TARGET));
}

struct slow_series {
    std::string what;
    std::uint64_t rate = 0;
    double cpu_target = 0;
    std::vector<double> core_shares, starved_shares, seconds;
};

void print_slow_boards(const std::vector<slow_series>& runs) {
    for (const slow_series& one : runs) {
        const spread cpu = spread_of(one.core_shares);
        std::printf("| %s, board reading %.0f kB/s (%.1f s) | %s of one core | <= %.0f%% | %s |\n",
                    one.what.c_str(), static_cast<double>(one.rate) / 1e3, median(one.seconds),
                    shown(cpu, PERCENT, "%", 1).c_str(), one.cpu_target * PERCENT,
                    at_most(cpu, one.cpu_target));
        const spread starved = spread_of(one.starved_shares);
        std::printf("| the board starved (ring empty while it could read), %.0f kB/s | %s of the "
                    "load | <= %.0f%% | %s |\n",
                    static_cast<double>(one.rate) / 1e3, shown(starved, PERCENT, "%", 2).c_str(),
                    STARVED_TARGET * PERCENT, at_most(starved, STARVED_TARGET));
    }
}

void print_memory(const std::vector<long>& peaks) {
    const double growth = static_cast<double>(peaks[1]) / static_cast<double>(peaks[0]) - 1;
    std::printf("| bmpload peak memory, %s | %.2f MB | | |\n", TINY.name.c_str(),
                static_cast<double>(peaks[0]) / MEGA);
    std::printf("| bmpload peak memory, %s | %.2f MB (%+.1f%%) | within %.0f%% | %s |\n",
                NOISE_16384.name.c_str(), static_cast<double>(peaks[1]) / MEGA, growth * PERCENT,
                MEMORY_TOLERANCE * PERCENT, within({growth, growth, growth, 1}, MEMORY_TOLERANCE));
}

void print_view_cost(const view_cost& cost) {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < cost.rates_with.size(); ++i)
        ratios.push_back(cost.rates_with[i] / cost.rates_without[i]);
    const spread ratio = spread_of(ratios);
    std::printf("| transfer with --view, %s (boardsim alone) | %s x without it (%.2f MB/s) | "
                ">= %.2f x | %s |\n",
                NOISE_4096.name.c_str(), shown(ratio, 1, "", 2).c_str(),
                median(cost.rates_without) / MEGA, VIEW_TRANSFER_TARGET,
                at_least(ratio, VIEW_TRANSFER_TARGET));
    const double view_share = cost.view_share;
    std::printf("| boardsim --view idle, run time over 3 s | %.2f%% of one core, of which the "
                "view %.3f%% | view <= %.1f%% | %s |\n",
                cost.idle_core_share * PERCENT, view_share * PERCENT, VIEW_IDLE_TARGET * PERCENT,
                at_most({view_share, view_share, view_share, 1}, VIEW_IDLE_TARGET));
}

// Per picture, round by round.
std::vector<double> per_unit(const std::vector<double>& cycles, double units) {
    std::vector<double> each;
    for (const double c : cycles)
        each.push_back(c / units);
    return each;
}

std::vector<double> ratios_of(const std::vector<double>& over, const std::vector<double>& under) {
    std::vector<double> each;
    for (std::size_t i = 0; i < over.size(); ++i)
        each.push_back(over[i] / under[i]);
    return each;
}

// A verdict holds only while the board kept up: a ring that it found full
// would time the board, not the program.
const char* dos_verdict(const char* verdict, double full_share) {
    return counted(full_share <= DOS_FULL_SHARE_LIMIT ? verdict : "the board fell behind");
}

void print_dos_table(const dos_bench_figures& dos) {
    std::printf("\nBMPLOAD.COM (built for the window at D000) in DOSBox, core normal, cycles %s "
                "(one cycle an instruction), against a reference put in assembly with the "
                "same window accesses, alternated in one session; the board's own cost taken "
                "out (its ticks timed by the time stamp counter, and %.0f cycles a tick around "
                "that). Each figure: median (lowest to highest) of 3 rounds; every run's bytes "
                "equal the Linux bmpload's.\n\n",
                DOS_BENCH_CYCLES, dos.tick_cost);
    std::printf("| picture (640x480) | bytes on the ring | BMPLOAD cycles per ring byte | "
                "reference cycles per ring byte | ratio | BMPLOAD cycles per pixel | target | "
                "met |\n|---|---|---|---|---|---|---|---|\n");
    double most_full = 0;
    for (const dos_picture_figures& picture : dos.pictures) {
        const auto bytes = static_cast<double>(picture.bytes);
        const spread ratio = spread_of(ratios_of(picture.bmpload_cycles, picture.reference_cycles));
        const spread per_pixel = spread_of(per_unit(picture.bmpload_cycles, picture.pixels));
        const double full =
            *std::max_element(picture.full_shares.begin(), picture.full_shares.end());
        most_full = std::max(most_full, full);
        const dos_target target = dos_target_of(picture.name);
        char aim[64];
        const char* verdict;
        if (target.per_pixel) {
            std::snprintf(aim, sizeof aim, "<= %.0f cycles a pixel", target.limit);
            verdict = judge_at_most(per_pixel, target.limit);
        } else {
            std::snprintf(aim, sizeof aim, "ratio <= %.0f", target.limit);
            verdict = judge_at_most(ratio, target.limit);
        }
        std::printf("| %s | %" PRIu64 " | %s | %s | %s | %s | %s | %s |\n", picture.name.c_str(),
                    picture.bytes,
                    shown(spread_of(per_unit(picture.bmpload_cycles, bytes)), 1, "", 1).c_str(),
                    shown(spread_of(per_unit(picture.reference_cycles, bytes)), 1, "", 1).c_str(),
                    shown(ratio, 1, "", 2).c_str(), shown(per_pixel, 1, "", 1).c_str(), aim,
                    dos_verdict(verdict, full));
    }
    const auto size = static_cast<double>(dos.bmpload_size);
    std::printf("| BMPLOAD.COM, bytes | %" PRIu64 " | | | | | <= %.0f | %s |\n", dos.bmpload_size,
                DOS_SIZE_TARGET, at_most({size, size, size, 1}, DOS_SIZE_TARGET));
    std::printf("\nThe board found the command ring full at %.2f%% of its ticks at most (a "
                "verdict needs at most %.0f%%).\n",
                most_full * PERCENT, DOS_FULL_SHARE_LIMIT * PERCENT);
}

const char* yes_or_no(bool met) {
    return counted(met ? MET : MISSED);
}

void print_picture_quality(const picture_bench_figures& pictures) {
    if (pictures.photographs.empty()) {
        std::printf("\nThe picture quality table was skipped: %s.\n", pictures.skipped.c_str());
        verdicts.undecided += PICTURE_TARGETS_PER_PHOTOGRAPH;
        return;
    }
    std::printf("\nWhat the board shows of each photograph (boardsim's PNG after bmpload), "
                "against the original: PSNR in dB (and SSIM) after a Gaussian blur of sigma 1, "
                "channel by channel. The ceiling is serpentine Floyd-Steinberg straight to all "
                "4096 board colours.\n\n| photograph |");
    const photograph_scores& first = pictures.photographs.front();
    for (const picture_score& score : first.scores)
        std::printf(" %s |", score.method.c_str());
    std::printf(" within %.0f dB of the ceiling | >= %.0f dB above the best other |\n|---|",
                CEILING_TOLERANCE_DB, OVER_RECIPES_DB);
    for (std::size_t i = 0; i < first.scores.size() + 2; ++i)
        std::printf("---|");
    std::printf("\n");
    for (const photograph_scores& row : pictures.photographs) {
        std::printf("| %s, %dx%d |", row.name.c_str(), row.width, row.height);
        double best_other = 0;
        for (std::size_t i = 0; i < row.scores.size(); ++i) {
            std::printf(" %.2f (%.4f) |", row.scores[i].psnr, row.scores[i].ssim);
            if (i >= 2)
                best_other = std::max(best_other, row.scores[i].psnr);
        }
        const double ours = row.scores[0].psnr;
        const double ceiling = row.scores[1].psnr;
        std::printf(" %+.2f: %s | %+.2f: %s |\n", ours - ceiling,
                    yes_or_no(ours >= ceiling - CEILING_TOLERANCE_DB), ours - best_other,
                    yes_or_no(ours >= best_other + OVER_RECIPES_DB));
    }
    if (!pictures.skipped.empty())
        std::printf("\n%s.\n", pictures.skipped.c_str());
}

void print_picture_costs(const picture_bench_figures& pictures) {
    if (pictures.costs.empty()) {
        std::printf("\nThe picture speed table was skipped: %s.\n", pictures.costs_skipped.c_str());
        verdicts.undecided += PICTURE_COST_INPUTS * PICTURE_TARGETS_PER_INPUT;
        return;
    }
    std::printf(
        "\nboardpic beside the README's photograph recipe (convert -ordered-dither "
        "o8x8,6 | ppmtobmp), in turn on the same input: wall time and peak resident "
        "memory (ru_maxrss), median (quartiles, or lowest to highest) of the rounds' "
        "ratios.\n\n| input | boardpic | recipe | time ratio | target | met | boardpic | "
        "recipe | memory ratio | target | met |\n|---|---|---|---|---|---|---|---|---|---|---|\n");
    for (const conversion_costs& c : pictures.costs) {
        if (c.wall_ratios.empty()) {
            std::printf("| %s | a run failed | | | | | | | | | |\n", c.input.c_str());
            verdicts.undecided += PICTURE_TARGETS_PER_INPUT;
            continue;
        }
        const spread time = spread_of(c.wall_ratios);
        const spread memory = spread_of(c.memory_ratios);
        std::printf(
            "| %s | %.3f s | %.3f s | %s | <= %.2f | %s | %.1f MB | %.1f MB | %s | <= %.2f | "
            "%s |\n",
            c.input.c_str(), c.boardpic_seconds, c.recipe_seconds, shown(time, 1, "", 3).c_str(),
            PICTURE_TIME_TARGET, at_most(time, PICTURE_TIME_TARGET), c.boardpic_megabytes,
            c.recipe_megabytes, shown(memory, 1, "", 3).c_str(), PICTURE_MEMORY_TARGET,
            at_most(memory, PICTURE_MEMORY_TARGET));
    }
    if (pictures.costs.size() < PICTURE_COST_INPUTS) {
        std::printf("\nOne input was skipped: %s.\n", pictures.costs_skipped.c_str());
        verdicts.undecided += PICTURE_TARGETS_PER_INPUT;
    }
}

void print_pictures(const picture_bench_figures& pictures) {
    print_picture_quality(pictures);
    print_picture_costs(pictures);
}

std::string picture_path(const std::string& scratch, const picture_kind& kind) {
    return scratch + "/" + kind.name + ".bmp";
}

// Writes every picture into scratch; series gets one entry per transferred picture.
bool write_pictures(const std::string& scratch, std::vector<transfer_series>& series) {
    std::vector<picture_kind> kinds = TRANSFERRED;
    kinds.push_back(TINY);
    for (const slow_case& slow : SLOW_CASES)
        kinds.push_back(slow.kind);
    for (const picture_kind& kind : kinds) {
        const std::string path = picture_path(scratch, kind);
        if (!write_picture_file(kind, path)) {
            std::fprintf(stderr, "bench: cannot write %s\n", path.c_str());
            return false;
        }
    }
    for (const picture_kind& kind : TRANSFERRED) {
        transfer_series one;
        one.kind = kind;
        one.path = picture_path(scratch, kind);
        series.push_back(one);
    }
    return true;
}

// A file of BOARDCMD_LINES commands for boardcmd's standard input.
bool write_boardcmd_input(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr)
        return false;
    bool written = true;
    for (int i = 0; i < BOARDCMD_LINES; ++i)
        written = written && std::fputs(BOARDCMD_LINE, file) >= 0;
    return std::fclose(file) == 0 && written;
}

// bmpload at each slow rate and boardcmd at its rate, SLOW_RUNS runs each;
// false after saying which failed.
bool run_slow_boards(const std::string& scratch, const cpu_pair& pair,
                     std::vector<slow_series>& runs) {
    for (const slow_case& slow : SLOW_CASES) {
        char what[64];
        std::snprintf(what, sizeof what, "bmpload's wait, %s", slow.kind.name.c_str());
        const double target = slow.rate >= FAST_SLOW_RATE ? FAST_SLOW_CPU_TARGET : SLOW_CPU_TARGET;
        runs.push_back({what, slow.rate, target, {}, {}, {}});
    }
    const std::string input = scratch + "/boardcmd-input";
    if (!write_boardcmd_input(input)) {
        std::fprintf(stderr, "bench: cannot write %s\n", input.c_str());
        return false;
    }
    char what[64];
    std::snprintf(what, sizeof what, "boardcmd's wait, %d piped commands", BOARDCMD_LINES);
    runs.push_back({what, BOARDCMD_RATE, SLOW_CPU_TARGET, {}, {}, {}});
    for (int run = 0; run < SLOW_RUNS; ++run) {
        for (std::size_t i = 0; i < runs.size(); ++i) {
            const slow_board_figures figures =
                i == SLOW_CASES.size()
                    ? run_boardcmd_on_slow_board(runs[i].rate, input, pair)
                    : run_bmpload_on_slow_board(runs[i].rate,
                                                picture_path(scratch, SLOW_CASES[i].kind), pair);
            if (!figures.ok) {
                std::fprintf(stderr, "bench: %s against a slow board failed\n",
                             runs[i].what.c_str());
                return false;
            }
            runs[i].core_shares.push_back(figures.core_share);
            runs[i].starved_shares.push_back(figures.starved_share);
            runs[i].seconds.push_back(figures.seconds);
        }
    }
    return true;
}

struct measurements {
    std::vector<transfer_series> series;
    row_call_costs calls;
    collecting_reporter encode;
    std::vector<picture_kind> encoded;
    std::vector<slow_series> slow;
    board_cost cost;
    board_cost image_cost;
    view_cost view;
    std::vector<long> peaks;
    dos_bench_figures dos;
    picture_bench_figures pictures;
};

void print_table(const cpu_pair& pair, measurements& m) {
    const std::vector<double>& pumps = m.series.front().pump_rates;
    const double pump_rate = median(pumps);
    std::printf("Measured on %u processors (%s), PC side on processor %d, board side on %d. "
                "Each figure: median (quartiles) of %d interleaved rounds, or median (lowest to "
                "highest) of fewer trials; a verdict only where the whole spread is on one side "
                "of the target.\n\n",
                std::thread::hardware_concurrency(), cpu_model().c_str(), pair.pc, pair.board,
                ROUNDS);
    std::printf("| figure | measured | target | met |\n|---|---|---|---|\n");
    std::printf("| ring_pump, %.2f MB | %s | | |\n",
                static_cast<double>(m.series.front().bytes) / MEGA,
                shown(spread_of(pumps), 1 / MEGA, " MB/s", 1).c_str());
    print_transfers(m.series);
    print_flat_rows(m.series, m.calls);
    print_cost_per_row(m.series);
    print_encode(m.encode, m.encoded, pump_rate);
    print_slow_boards(m.slow);
    print_board_cost(m.cost);
    print_memory_image_cost(m.image_cost);
    print_view_cost(m.view);
    print_memory(m.peaks);
    if (m.dos.skipped.empty())
        print_dos_table(m.dos);
    else {
        // Its targets, one for each picture and the size, are left undecided.
        verdicts.undecided += static_cast<int>(DOS_TARGETS);
        std::printf("\nThe DOS table was skipped: %s.\n", m.dos.skipped.c_str());
    }
    print_pictures(m.pictures);
    std::printf("\nTargets: %d met, %d missed, %d undecided.\n", verdicts.met, verdicts.missed,
                verdicts.undecided);
}

} // namespace

// "bench_report pictures": boardpic's tables alone.
int pictures_only() {
    char scratch_template[] = "/tmp/bench-XXXXXX";
    if (mkdtemp(scratch_template) == nullptr) {
        std::perror("bench: scratch folder");
        return 1;
    }
    const picture_bench_figures pictures = run_picture_bench(scratch_template);
    std::filesystem::remove_all(scratch_template);
    print_pictures(pictures);
    std::printf("\nTargets: %d met, %d missed, %d undecided.\n", verdicts.met, verdicts.missed,
                verdicts.undecided);
    return verdicts.missed == 0 ? 0 : 1;
}

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "pictures")
        return pictures_only();
    cpu_pair pair;
    cpu_set_t all_cpus;
    if (!choose_cpu_pair(pair) || !allowed_cpus(all_cpus)) {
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

    measurements m;
    if (!write_pictures(scratch, m.series)) {
        std::filesystem::remove_all(scratch);
        return 1;
    }

    std::fprintf(stderr, "bench: %d rounds of transfers and ring_pump...\n", ROUNDS);
    const bool transfers_ran = run_transfers(m.series, pair);
    std::fputs("bench: a row's system calls...\n", stderr);
    m.calls = measure_row_calls(picture_path(scratch, FLAT), stored_row_size(FLAT.width),
                                static_cast<std::size_t>(FLAT.height));
    std::fputs("bench: encode_row...\n", stderr);
    m.encoded = {NOISE_1024, FLAT, GRADIENT};
    m.encode = run_encode_benchmarks(m.encoded);
    std::fprintf(stderr, "bench: %d runs against slow boards, about 5 s each...\n",
                 SLOW_RUNS * static_cast<int>(SLOW_CASES.size() + 1));
    const bool slow_ran = run_slow_boards(scratch, pair, m.slow);
    std::fputs("bench: boardsim idle and wake-up...\n", stderr);
    m.cost = measure_board_cost(scratch + "/idle-window", idle_window::file, pair);
    std::fputs("bench: boardsim idle and wake-up on a memory image...\n", stderr);
    m.image_cost = measure_board_cost(scratch + "/idle-memory", idle_window::memory_image, pair);
    std::fputs("bench: boardsim --view on a virtual display...\n", stderr);
    m.view = measure_view_cost(picture_path(scratch, NOISE_4096), scratch, pair, ROUNDS);
    std::fputs("bench: bmpload memory...\n", stderr);
    m.peaks = bmpload_peak_memory({picture_path(scratch, TINY), picture_path(scratch, NOISE_16384)},
                                  scratch + "/memory-window", pair);
    std::fputs("bench: BMPLOAD.COM in DOSBox...\n", stderr);
    m.dos = run_dos_bench(scratch);
    std::fputs("bench: boardpic against the recipes...\n", stderr);
    // Both conversions spread their work over the processors, as they do for
    // their users: they are measured on all of them, as "bench_report
    // pictures" measures them.
    if (!allow_cpus(all_cpus)) {
        std::fputs("bench: cannot run on all processors again\n", stderr);
        return 1;
    }
    m.pictures = run_picture_bench(scratch);
    std::filesystem::remove_all(scratch);
    if (!m.dos.failed.empty()) {
        std::fprintf(stderr, "bench: DOS: %s\n", m.dos.failed.c_str());
        return 1;
    }
    if (!transfers_ran || !slow_ran || m.calls.per_row() == 0 || !m.cost.ok || !m.image_cost.ok ||
        !m.view.ok || m.peaks[0] == 0 || m.peaks[1] == 0) {
        std::fputs("bench: a measurement failed\n", stderr);
        return 1;
    }

    print_table(pair, m);
    // A target missed with its whole spread on the wrong side fails the run.
    return verdicts.missed == 0 ? 0 : 1;
}
