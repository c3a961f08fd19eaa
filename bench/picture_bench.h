// boardpic against the ways of making a BMP it replaces: how close what the
// board shows comes to each photograph (the blurred PSNR and SSIM of
// tests/support/picture_quality.h), and what a conversion costs in time and
// memory beside the README's photograph recipe, paired round by round.
#pragma once

#include <string>
#include <vector>

namespace boardtools {

struct picture_score {
    std::string method; // "boardpic", "ceiling", or the recipe's name
    double psnr = 0;
    double ssim = 0;
};

struct photograph_scores {
    std::string name;
    int width = 0;
    int height = 0;
    std::vector<picture_score> scores; // boardpic first, then the ceiling, then the others
};

struct conversion_costs {
    std::string input;                 // what was converted, for the table
    std::vector<double> wall_ratios;   // boardpic over the recipe, round by round
    std::vector<double> memory_ratios; // peak resident memory, the same
    double boardpic_seconds = 0;       // medians, for the table
    double recipe_seconds = 0;
    double boardpic_megabytes = 0;
    double recipe_megabytes = 0;
};

struct picture_bench_figures {
    std::string skipped; // why the quality table did not run; empty when it ran
    std::string costs_skipped;
    std::vector<photograph_scores> photographs;
    std::vector<conversion_costs> costs;
};

// Makes the photographs and the large JPEG in scratch and measures.
picture_bench_figures run_picture_bench(const std::string& scratch);

} // namespace boardtools
