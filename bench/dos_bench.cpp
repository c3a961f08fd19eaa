#include "bench/dos_bench.h"

#include "bench/pictures.h"
#include "bench/programs.h"

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace boardtools {

namespace {

constexpr int ROUNDS = 3;
constexpr int WIDTH = 640;
constexpr int HEIGHT = 480;
constexpr int DOSBOX_LIMIT_SECONDS = 300;
// The two spins that measure a tick's cost, in units of 65536 turns of two instructions.
constexpr int SHORT_IDLE = 10;
constexpr int LONG_IDLE = 40;
constexpr double IDLE_TURN_CYCLES = 2 * 65536.0;
constexpr std::uint32_t FNV_OFFSET = 2166136261u;
constexpr std::uint32_t FNV_PRIME = 16777619u;

struct dos_picture {
    const char* name; // as the table shows it
    const char* file; // 8.3 stem in DOSBox
    picture_pattern pattern;
};
const dos_picture PICTURES[] = {{"noise", "NOISE", picture_pattern::noise},
                                {"gradient", "GRAD", picture_pattern::gradient},
                                {"flat (one colour)", "FLAT", picture_pattern::flat}};

// One span of CYCLES /S to /E.
struct span {
    double cycles = 0;
    double board_cycles = 0;
    double ticks = 0;
    double full_ticks = 0;
    std::uint64_t bytes = 0;
    std::uint32_t hash = 0;
    bool ok = false;
};

span read_span(const std::string& path) {
    span s;
    std::ifstream in(path);
    std::uint64_t figures[6];
    for (std::uint64_t& figure : figures)
        in >> std::hex >> figure;
    if (!in)
        return s;
    s = {static_cast<double>(figures[0]),
         static_cast<double>(figures[1]),
         static_cast<double>(figures[2]),
         static_cast<double>(figures[3]),
         figures[4],
         static_cast<std::uint32_t>(figures[5]),
         true};
    return s;
}

bool shell(const std::string& command) {
    return run_program({"/bin/sh", "-c", command}).status == 0;
}

// What is missing for the benchmark to run, or empty.
std::string missing_tools() {
    if (*DOS_TOOLCHAIN_MISSING != '\0')
        return DOS_TOOLCHAIN_MISSING;
    if (!shell("command -v dosbox"))
        return "dosbox is missing (apt-get install dosbox)";
    return "";
}

std::vector<std::uint8_t> file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uint32_t fnv_hash(const std::vector<std::uint8_t>& bytes) {
    std::uint32_t hash = FNV_OFFSET;
    for (const std::uint8_t byte : bytes)
        hash = (hash ^ byte) * FNV_PRIME;
    return hash;
}

std::string round_file(int round, const char* what) {
    char name[16];
    std::snprintf(name, sizeof name, "R%d%s.TXT", round, what);
    return name;
}

// A span of CYCLES around one command, its figures into file.
void add_span(std::string& batch, const std::string& command, const std::string& file) {
    batch += "CYCLES /S\r\n";
    if (!command.empty())
        batch += command + "\r\n";
    batch += "CYCLES /E >" + file + "\r\n";
}

std::string run_batch() {
    std::string batch = "BENCHBRD >NUL\r\n";
    for (int round = 1; round <= ROUNDS; ++round) {
        add_span(batch, "", round_file(round, "BASE"));
        add_span(batch, "CYCLES /I " + std::to_string(SHORT_IDLE), round_file(round, "IS"));
        add_span(batch, "CYCLES /I " + std::to_string(LONG_IDLE), round_file(round, "IL"));
        for (const dos_picture& picture : PICTURES) {
            const std::string stem = picture.file;
            add_span(batch, "BMPLOAD " + stem + ".BMP <EMPTY.TXT >NUL",
                     round_file(round, ("B" + stem).c_str()));
            add_span(batch, "REFPUT " + stem + ".BIN", round_file(round, ("R" + stem).c_str()));
        }
    }
    return batch + "BENCHBRD /U >NUL\r\nEXIT\r\n";
}

// The Linux bmpload's bytes for the picture, as boardsim records them.
bool record_linux_bytes(const std::string& bmp, const std::string& record,
                        const std::string& scratch) {
    const program_run run =
        run_program({BOARDSIM_PATH, "--record", record, "--", BMPLOAD_PATH, bmp},
                    {"XDG_RUNTIME_DIR=" + scratch});
    return run.status == 0;
}

// The cost of a tick outside the board's own timing, and what every span
// holds besides its command, from the spins of known length and the empty
// span of one round.
struct tick_costs {
    double per_tick = 0;
    double fixed = 0;
};

tick_costs measure_tick_costs(const span& base, const span& shorter, const span& longer) {
    const double spin = (LONG_IDLE - SHORT_IDLE) * IDLE_TURN_CYCLES;
    tick_costs costs;
    costs.per_tick =
        (longer.cycles - shorter.cycles - spin - (longer.board_cycles - shorter.board_cycles)) /
        (longer.ticks - shorter.ticks);
    costs.fixed = base.cycles - base.board_cycles - costs.per_tick * base.ticks;
    return costs;
}

double program_cycles(const span& s, const tick_costs& costs) {
    return s.cycles - s.board_cycles - costs.per_tick * s.ticks - costs.fixed;
}

} // namespace

dos_bench_figures run_dos_bench(const std::string& scratch) {
    const std::string dos_build = DOS_BUILD_DIR;
    dos_bench_figures figures;
    figures.skipped = missing_tools();
    if (!figures.skipped.empty())
        return figures;
    const std::string drive = scratch + "/dos";
    std::filesystem::create_directories(drive);
    for (const char* program : {"BMPLOAD", "BENCHBRD", "CYCLES", "REFPUT"})
        std::filesystem::copy_file(dos_build + "/" + program + ".COM",
                                   drive + "/" + program + ".COM");
    figures.bmpload_size = std::filesystem::file_size(DOS_SHIPPED_DIR "/BMPLOAD.COM");
    std::ofstream(drive + "/EMPTY.TXT").close();
    std::vector<std::uint32_t> hashes;
    for (const dos_picture& picture : PICTURES) {
        const std::string stem = drive + "/" + picture.file;
        const picture_kind kind{picture.name, picture.pattern, WIDTH, HEIGHT};
        if (!write_picture_file(kind, stem + ".BMP") ||
            !record_linux_bytes(stem + ".BMP", stem + ".BIN", scratch)) {
            figures.failed = std::string("the Linux bmpload could not load ") + picture.file;
            return figures;
        }
        const std::vector<std::uint8_t> bytes = file_bytes(stem + ".BIN");
        figures.pictures.push_back({picture.name, WIDTH * HEIGHT, bytes.size(), {}, {}, {}});
        hashes.push_back(fnv_hash(bytes));
    }
    std::ofstream(drive + "/RUN.BAT", std::ios::binary) << run_batch();
    const program_run dosbox = run_program(
        {SOURCE_DIR "/tests/dos/dosbox_run.sh", drive, std::to_string(DOSBOX_LIMIT_SECONDS)},
        {"DOSBOX_CORE=normal", std::string("DOSBOX_CYCLES=") + DOS_BENCH_CYCLES,
         "DOSBOX_CPUTYPE=pentium_slow"});
    if (dosbox.status != 0) {
        figures.failed = "DOSBox failed: " + dosbox.err.substr(0, dosbox.err.find('\n'));
        return figures;
    }
    std::vector<double> tick_costs_seen;
    for (int round = 1; round <= ROUNDS; ++round) {
        const auto at = [&](const std::string& what) {
            return read_span(drive + "/" + round_file(round, what.c_str()));
        };
        const span base = at("BASE");
        const span shorter = at("IS");
        const span longer = at("IL");
        if (!base.ok || !shorter.ok || !longer.ok) {
            figures.failed =
                "the board's calibration of round " + std::to_string(round) + " is missing";
            return figures;
        }
        const tick_costs costs = measure_tick_costs(base, shorter, longer);
        tick_costs_seen.push_back(costs.per_tick);
        for (std::size_t i = 0; i < figures.pictures.size(); ++i) {
            dos_picture_figures& picture = figures.pictures[i];
            const std::string stem = PICTURES[i].file;
            const span loaded = at("B" + stem);
            const span put = at("R" + stem);
            for (const span* s : {&loaded, &put}) {
                if (!s->ok || s->bytes != picture.bytes || s->hash != hashes[i]) {
                    figures.failed = std::string("the board's bytes differ from the Linux "
                                                 "bmpload's for ") +
                                     PICTURES[i].file + (s == &put ? " (reference)" : "");
                    return figures;
                }
                picture.full_shares.push_back(s->full_ticks / s->ticks);
            }
            picture.bmpload_cycles.push_back(program_cycles(loaded, costs));
            picture.reference_cycles.push_back(program_cycles(put, costs));
        }
    }
    figures.tick_cost = tick_costs_seen[tick_costs_seen.size() / 2];
    return figures;
}

} // namespace boardtools
