#include "boardpic/palette.h"

#include "boardpic/board_colours.h"
#include "boardpic/parallel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

namespace boardtools {

namespace {

constexpr int CHANNELS = 3;
constexpr int HISTOGRAM_BAND_ROWS = 64;
constexpr std::size_t POINTS_PER_JOB = 512;
constexpr int ROUNDS = 4; // of k-means: kept on board colours, it settles within a few
// A histogram's counts weigh in raised to this power: the colours of small
// parts of the picture get entries near them that plain counts would give
// to the large smooth parts, where nearby entries are already plenty.
constexpr double WEIGHT_POWER = 0.7;

// A colour of the picture's histogram: the mean of the colours gathered on
// one board colour, and its weight from how many pixels they are.
struct weighted_colour {
    float at[CHANNELS];
    float weight;
    int cell; // the board colour they were gathered on
};

int level_of(std::uint8_t value) {
    return (value + BOARD_LEVEL_STEP / 2) / BOARD_LEVEL_STEP;
}

int cell_of(const std::uint8_t* pixel) {
    return (level_of(pixel[0]) * BOARD_LEVELS + level_of(pixel[1])) * BOARD_LEVELS +
           level_of(pixel[2]);
}

colour colour_of_cell(int cell) {
    const int blue = cell % BOARD_LEVELS;
    const int green = cell / BOARD_LEVELS % BOARD_LEVELS;
    const int red = cell / (BOARD_LEVELS * BOARD_LEVELS);
    return {static_cast<std::uint8_t>(red * BOARD_LEVEL_STEP),
            static_cast<std::uint8_t>(green * BOARD_LEVEL_STEP),
            static_cast<std::uint8_t>(blue * BOARD_LEVEL_STEP)};
}

// The board colour nearest to a point of colour space.
int nearest_cell(const float* at) {
    int cell = 0;
    for (int c = 0; c < CHANNELS; ++c) {
        const int level =
            std::clamp(static_cast<int>(at[c] / BOARD_LEVEL_STEP + 0.5f), 0, BOARD_LEVELS - 1);
        cell = cell * BOARD_LEVELS + level;
    }
    return cell;
}

float distance(const float* a, const float* b) {
    float sum = 0;
    for (int c = 0; c < CHANNELS; ++c)
        sum += (a[c] - b[c]) * (a[c] - b[c]);
    return sum;
}

// Each channel's board step holds two fine bins, so that no bin straddles a
// board level: the colours of a bin all lie between the same board colours.
constexpr int BINS_PER_STEP = 2;
constexpr int FINE_SIDE = (BOARD_LEVELS - 1) * BINS_PER_STEP;
constexpr int FINE_BINS = FINE_SIDE * FINE_SIDE * FINE_SIDE;

// A fine bin's pixels: how many, and their channels' sums. A sum fits in 32
// bits for the 1024 x 4096 pixels the decoder lets through and as many
// counted pixels again.
struct fine_bin {
    std::uint32_t count = 0;
    std::uint32_t sum[CHANNELS] = {};
};

std::array<int, 256> fine_index_of_value() {
    std::array<int, 256> index{};
    for (int v = 0; v < 256; ++v) {
        const int low = std::min(v / BOARD_LEVEL_STEP, BOARD_LEVELS - 2);
        const int into = v - low * BOARD_LEVEL_STEP;
        index[static_cast<std::size_t>(v)] =
            low * BINS_PER_STEP +
            std::min(into * BINS_PER_STEP / BOARD_LEVEL_STEP, BINS_PER_STEP - 1);
    }
    return index;
}

// The pictures' pixels counted in fine bins, each band of rows into the
// bins of the worker that counts it: whole numbers, so that the sums are
// the same whatever the number of processors.
std::vector<fine_bin> fine_histogram(const std::vector<counted_picture>& pictures) {
    static const std::array<int, 256> index = fine_index_of_value();
    std::vector<std::vector<fine_bin>> each(static_cast<std::size_t>(worker_count()));
    for (const counted_picture& counted : pictures) {
        const auto times = static_cast<std::uint32_t>(counted.weight);
        const auto& picture = counted.picture;
        const int bands = (picture->height + HISTOGRAM_BAND_ROWS - 1) / HISTOGRAM_BAND_ROWS;
        for_each_job(bands, [&](int band, int worker) {
            std::vector<fine_bin>& mine = each[static_cast<std::size_t>(worker)];
            mine.resize(FINE_BINS);
            const std::size_t begin =
                static_cast<std::size_t>(band) * HISTOGRAM_BAND_ROWS * picture->width;
            const std::size_t end =
                std::min(picture->pixels(),
                         begin + static_cast<std::size_t>(HISTOGRAM_BAND_ROWS) * picture->width);
            for (std::size_t p = begin; p < end; ++p) {
                const std::uint8_t* pixel = picture->rgb.data() + p * CHANNELS;
                fine_bin& bin = mine[static_cast<std::size_t>(
                    (index[pixel[0]] * FINE_SIDE + index[pixel[1]]) * FINE_SIDE + index[pixel[2]])];
                bin.count += times;
                for (int c = 0; c < CHANNELS; ++c)
                    bin.sum[c] += times * pixel[c];
            }
        });
    }
    std::vector<fine_bin> bins(FINE_BINS);
    for (const std::vector<fine_bin>& mine : each)
        for (std::size_t i = 0; i < mine.size(); ++i) {
            bins[i].count += mine[i].count;
            for (int c = 0; c < CHANNELS; ++c)
                bins[i].sum[c] += mine[i].sum[c];
        }
    return bins;
}

// The board colours the pictures' colours are mixed from: each colour lies
// in a cube of 8 board colours, and weighs on each corner as much as the
// corner would take in a mix that makes it (its trilinear weight), so that
// the colours on both sides of each channel's level are there to mix from.
// A fine bin's pixels weigh as their mean colour does.
std::vector<weighted_colour> histogram(const std::vector<counted_picture>& pictures) {
    std::vector<std::array<double, CHANNELS + 1>> weights(BOARD_COLOURS);
    for (const fine_bin& bin : fine_histogram(pictures)) {
        if (bin.count == 0)
            continue;
        double mean[CHANNELS];
        double share[CHANNELS][2];
        int base = 0;
        for (int c = 0; c < CHANNELS; ++c) {
            mean[c] = static_cast<double>(bin.sum[c]) / bin.count;
            const int low =
                std::min(static_cast<int>(mean[c] / BOARD_LEVEL_STEP), BOARD_LEVELS - 2);
            share[c][1] = (mean[c] - low * BOARD_LEVEL_STEP) / BOARD_LEVEL_STEP;
            share[c][0] = 1 - share[c][1];
            base = base * BOARD_LEVELS + low;
        }
        for (int corner = 0; corner < 8; ++corner) {
            const int r = corner >> 2 & 1, g = corner >> 1 & 1, b = corner & 1;
            const double weight = bin.count * share[0][r] * share[1][g] * share[2][b];
            auto& cell =
                weights[static_cast<std::size_t>(base + (r * BOARD_LEVELS + g) * BOARD_LEVELS + b)];
            for (int c = 0; c < CHANNELS; ++c)
                cell[static_cast<std::size_t>(c)] += weight * mean[c];
            cell[CHANNELS] += weight;
        }
    }
    std::vector<weighted_colour> points;
    for (int i = 0; i < BOARD_COLOURS; ++i) {
        const auto& w = weights[static_cast<std::size_t>(i)];
        const double weight = w[CHANNELS];
        if (weight == 0)
            continue;
        points.push_back({{float(w[0] / weight), float(w[1] / weight), float(w[2] / weight)},
                          static_cast<float>(std::pow(weight, WEIGHT_POWER)),
                          i});
    }
    return points;
}

// Farthest-first: the heaviest colour, then each time the colour whose
// weighted distance to the centres so far is the largest.
std::vector<int> first_centres(const std::vector<weighted_colour>& points) {
    std::vector<int> centres;
    std::vector<float> to_centre(points.size(), std::numeric_limits<float>::max());
    std::size_t next = 0;
    for (std::size_t i = 1; i < points.size(); ++i)
        if (points[i].weight > points[next].weight)
            next = i;
    while (centres.size() < PALETTE_ENTRIES) {
        centres.push_back(points[next].cell);
        to_centre[next] = 0;
        const colour c = colour_of_cell(centres.back());
        const float at[CHANNELS] = {float(c.red), float(c.green), float(c.blue)};
        float largest = 0;
        for (std::size_t i = 0; i < points.size(); ++i) {
            to_centre[i] = std::min(to_centre[i], distance(points[i].at, at));
            const float score = to_centre[i] * points[i].weight;
            if (score > largest) {
                largest = score;
                next = i;
            }
        }
        if (largest <= 0)
            break;
    }
    return centres;
}

// Rounds of weighted k-means whose centres stay on board colours: each
// centre moves to the board colour nearest to the mean of its colours.
// Centres that meet on one board colour leave entries free, which go to the
// colours served worst.
std::vector<int> k_means(const std::vector<weighted_colour>& points, std::vector<int> centres,
                         int rounds) {
    std::vector<std::size_t> owner(points.size());
    std::vector<float> error(points.size());
    for (int round = 0; round < rounds; ++round) {
        std::vector<std::array<float, CHANNELS>> centre_at(centres.size());
        for (std::size_t k = 0; k < centres.size(); ++k) {
            const colour c = colour_of_cell(centres[k]);
            centre_at[k] = {float(c.red), float(c.green), float(c.blue)};
        }
        // Each colour's nearest centre, found for many colours at once; the
        // sums are then added up in the colours' order.
        const int jobs = static_cast<int>((points.size() + POINTS_PER_JOB - 1) / POINTS_PER_JOB);
        for_each_job(jobs, [&](int job, int) {
            const std::size_t end = std::min(points.size(), (job + 1) * POINTS_PER_JOB);
            for (std::size_t i = job * POINTS_PER_JOB; i < end; ++i) {
                float best = std::numeric_limits<float>::max();
                for (std::size_t k = 0; k < centres.size(); ++k) {
                    const float d = distance(points[i].at, centre_at[k].data());
                    if (d < best) {
                        best = d;
                        owner[i] = k;
                    }
                }
                error[i] = best * points[i].weight;
            }
        });
        std::vector<std::array<double, CHANNELS + 1>> sums(centres.size());
        for (std::size_t i = 0; i < points.size(); ++i) {
            auto& sum = sums[owner[i]];
            for (int c = 0; c < CHANNELS; ++c)
                sum[static_cast<std::size_t>(c)] += double(points[i].at[c]) * points[i].weight;
            sum[CHANNELS] += points[i].weight;
        }
        std::vector<int> moved;
        std::array<bool, BOARD_COLOURS> taken{};
        const auto take = [&](int cell) {
            if (!taken[static_cast<std::size_t>(cell)]) {
                taken[static_cast<std::size_t>(cell)] = true;
                moved.push_back(cell);
            }
        };
        for (std::size_t k = 0; k < centres.size(); ++k) {
            const auto& sum = sums[k];
            if (sum[CHANNELS] == 0) {
                take(centres[k]);
                continue;
            }
            float mean[CHANNELS];
            for (int c = 0; c < CHANNELS; ++c)
                mean[c] = static_cast<float>(sum[static_cast<std::size_t>(c)] / sum[CHANNELS]);
            take(nearest_cell(mean));
        }
        if (moved.size() < PALETTE_ENTRIES && moved.size() < points.size()) {
            std::vector<std::size_t> worst(points.size());
            for (std::size_t i = 0; i < worst.size(); ++i)
                worst[i] = i;
            std::sort(worst.begin(), worst.end(),
                      [&](std::size_t a, std::size_t b) { return error[a] > error[b]; });
            for (const std::size_t i : worst) {
                if (moved.size() == PALETTE_ENTRIES)
                    break;
                take(points[i].cell);
            }
        }
        centres = moved;
    }
    return centres;
}

std::vector<colour> colours_of(const std::vector<int>& cells) {
    std::vector<colour> palette;
    for (const int cell : cells)
        palette.push_back(colour_of_cell(cell));
    return palette;
}

} // namespace

std::optional<std::vector<colour>> exact_colours(const rgb_picture& picture) {
    std::array<bool, BOARD_COLOURS> seen{};
    std::vector<colour> found;
    for (std::size_t p = 0; p < picture.pixels(); ++p) {
        const std::uint8_t* pixel = picture.rgb.data() + p * CHANNELS;
        const colour c{pixel[0], pixel[1], pixel[2]};
        if (!is_board_colour(c))
            return std::nullopt;
        bool& was_seen = seen[static_cast<std::size_t>(cell_of(pixel))];
        if (!was_seen) {
            if (found.size() == PALETTE_ENTRIES)
                return std::nullopt;
            was_seen = true;
            found.push_back(c);
        }
    }
    return found;
}

std::vector<colour> choose_palette(const std::vector<counted_picture>& pictures) {
    const std::vector<weighted_colour> points = histogram(pictures);
    std::vector<int> centres;
    if (points.size() <= PALETTE_ENTRIES) {
        for (const weighted_colour& point : points)
            centres.push_back(point.cell);
        return colours_of(centres);
    }
    return colours_of(k_means(points, first_centres(points), ROUNDS));
}

} // namespace boardtools
