// BMPLOAD.COM in DOSBox, counting instructions: the core that charges one
// emulated cycle an instruction and a fixed number of cycles a millisecond,
// so that emulated time counts instructions whatever the host's load. Each
// picture is loaded by BMPLOAD.COM and put by a reference written in
// assembly, which makes exactly the waiting put's window accesses and
// nothing else, in turn, round after round, in one DOSBox session.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace boardtools {

// DOSBox's fixed cycles a millisecond: a round of the three pictures takes
// a few seconds of the host's time.
constexpr const char* DOS_BENCH_CYCLES = "fixed 20000";

struct dos_picture_figures {
    std::string name;
    int pixels = 0;
    std::uint64_t bytes = 0;              // on the ring, as the Linux bmpload puts them
    std::vector<double> bmpload_cycles;   // per round, the board's cost taken out
    std::vector<double> reference_cycles; // per round, the same
    std::vector<double> full_shares;      // of the board's ticks, both programs' runs
};

struct dos_bench_figures {
    std::string skipped;            // why the benchmark did not run; empty when it ran
    std::string failed;             // what went wrong when it ran; empty when all went well
    std::uint64_t bmpload_size = 0; // BMPLOAD.COM as shipped, in bytes
    double tick_cost = 0;           // the board's cycles a tick outside its own timing
    std::vector<dos_picture_figures> pictures;
};

// Writes the DOS programs (built for DOSBox's segment by the bench build), the pictures and the
// Linux program's bytes into scratch, and runs the rounds.
dos_bench_figures run_dos_bench(const std::string& scratch);

} // namespace boardtools
