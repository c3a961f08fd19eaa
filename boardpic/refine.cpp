#include "boardpic/refine.h"

#include "boardpic/nearest_colour.h"
#include "boardpic/parallel.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>

namespace boardtools {

namespace {

constexpr int CHANNELS = 3;
constexpr double EYE_SIGMA = 1.0;
constexpr int EYE_RADIUS = 4;
// The eye's Gaussian met with itself: how a change at one pixel moves the
// error that the blurred pictures see at another. It reaches twice as far,
// but beyond this it weighs under a fiftieth of its middle.
constexpr int REACH = 4;
constexpr int SIDE = 2 * REACH + 1;
constexpr int ROW_TAPS = SIDE * CHANNELS;
constexpr int BAND_ROWS = 32; // at least 2 REACH

// Passes over the picture: most of the gain comes in the first two.
constexpr int PASSES = 2;

// The one-dimensional Gaussian met with itself, REACH each side.
std::array<float, SIDE> self_correlation() {
    std::array<double, 2 * EYE_RADIUS + 1> eye{};
    double sum = 0;
    for (int i = -EYE_RADIUS; i <= EYE_RADIUS; ++i)
        sum += eye[static_cast<std::size_t>(i + EYE_RADIUS)] =
            std::exp(-i * i / (2 * EYE_SIGMA * EYE_SIGMA));
    for (double& w : eye)
        w /= sum;
    std::array<float, SIDE> out{};
    for (int d = -REACH; d <= REACH; ++d) {
        double c = 0;
        for (int i = -EYE_RADIUS; i <= EYE_RADIUS; ++i) {
            const int j = i + d;
            if (j >= -EYE_RADIUS && j <= EYE_RADIUS)
                c += eye[static_cast<std::size_t>(i + EYE_RADIUS)] *
                     eye[static_cast<std::size_t>(j + EYE_RADIUS)];
        }
        out[static_cast<std::size_t>(d + REACH)] = static_cast<float>(c);
    }
    return out;
}

// The error seen through the kernel, for every pixel and a margin of REACH
// all round, so that no update looks outside it: red, green and blue
// interleaved, rows of stride pixels.
class seen_error {
  public:
    seen_error(const rgb_picture& picture, const std::vector<colour>& palette,
               const index_picture& indices)
        : width_(picture.width), height_(picture.height), stride_(picture.width + 2 * REACH),
          values_(static_cast<std::size_t>(stride_) * (picture.height + 2 * REACH) * CHANNELS) {
        const std::array<float, SIDE> k = self_correlation();
        for (int dy = 0; dy < SIDE; ++dy)
            for (int dx = 0; dx < SIDE; ++dx)
                for (int c = 0; c < CHANNELS; ++c)
                    kernel_[static_cast<std::size_t>(dy * ROW_TAPS + dx * CHANNELS + c)] =
                        k[static_cast<std::size_t>(dy)] * k[static_cast<std::size_t>(dx)];
        middle_ = k[REACH] * k[REACH];
        // Along the rows, then down the columns, each pixel's error spread
        // over its neighbours: band by band, each band's rows (and REACH
        // more each side) along the rows first, in a buffer of its own.
        const std::size_t row = static_cast<std::size_t>(stride_) * CHANNELS;
        const int rows = height_ + 2 * REACH;
        for_each_job((rows + BAND_ROWS - 1) / BAND_ROWS, [&](int band, int) {
            const int top = band * BAND_ROWS - REACH;
            const int bottom = std::min(top + BAND_ROWS, height_ + REACH);
            const int first = std::max(0, top - REACH);
            const int last = std::min(height_, bottom + REACH);
            std::vector<float> across(static_cast<std::size_t>(std::max(0, last - first)) * row);
            std::vector<float> row_error(static_cast<std::size_t>(width_) * CHANNELS);
            for (int y = first; y < last; ++y) {
                const std::size_t pixel = static_cast<std::size_t>(y) * width_;
                for (int x = 0; x < width_; ++x) {
                    const colour& c = palette[indices[pixel + x]];
                    const std::uint8_t* o = picture.rgb.data() + (pixel + x) * CHANNELS;
                    float* e = row_error.data() + static_cast<std::size_t>(x) * CHANNELS;
                    e[0] = static_cast<float>(c.red - o[0]);
                    e[1] = static_cast<float>(c.green - o[1]);
                    e[2] = static_cast<float>(c.blue - o[2]);
                }
                float* out = across.data() + static_cast<std::size_t>(y - first) * row;
                for (int d = 0; d < SIDE; ++d)
                    spread(out + d * CHANNELS, row_error.data(), row_error.size(),
                           k[static_cast<std::size_t>(d)]);
            }
            for (int y = top; y < bottom; ++y)
                for (int d = 0; d < SIDE; ++d) {
                    const int from = y + REACH - d;
                    if (from >= first && from < last)
                        spread(values_.data() + at(-REACH, y),
                               across.data() + static_cast<std::size_t>(from - first) * row, row,
                               k[static_cast<std::size_t>(d)]);
                }
        });
    }

    float* at_pixel(int x, int y) { return values_.data() + at(x, y); }
    float middle() const { return middle_; }

    // The error seen moves by the kernel times delta around (x, y).
    void add(int x, int y, const float* delta) {
        float pattern[ROW_TAPS];
        for (int i = 0; i < ROW_TAPS; ++i)
            pattern[i] = delta[i % CHANNELS];
        for (int dy = 0; dy < SIDE; ++dy) {
            float* __restrict row = values_.data() + at(x - REACH, y - REACH + dy);
            const float* __restrict weights = kernel_.data() + dy * ROW_TAPS;
            for (int i = 0; i < ROW_TAPS; ++i)
                row[i] += weights[i] * pattern[i];
        }
    }

  private:
    static void spread(float* __restrict out, const float* __restrict in, std::size_t count,
                       float weight) {
        for (std::size_t i = 0; i < count; ++i)
            out[i] += weight * in[i];
    }

    std::size_t at(int x, int y) const {
        return (static_cast<std::size_t>(y + REACH) * stride_ +
                static_cast<std::size_t>(x + REACH)) *
               CHANNELS;
    }

    int width_, height_, stride_;
    std::vector<float> values_;
    std::array<float, SIDE * ROW_TAPS> kernel_{};
    float middle_ = 0;
};

// The value that would cancel the error seen, rounded, within 0 to 255.
int aim(int now, float seen, float per_middle) {
    const float wanted = std::clamp(static_cast<float>(now) - seen * per_middle, 0.0f, 255.0f);
    return static_cast<int>(wanted + 0.5f);
}

// For each entry, the squared error seen below which no change can lower
// it: a change to another entry moves the colour by at least the distance d
// to the nearest other entry, and lowers the error seen only where that is
// larger than middle d / 2.
std::vector<float> least_worth_changing(const std::vector<colour>& palette, float middle) {
    std::vector<float> least(palette.size(), 0);
    for (std::size_t i = 0; i < palette.size(); ++i) {
        int nearest = INT_MAX;
        for (std::size_t j = 0; j < palette.size(); ++j) {
            if (j == i)
                continue;
            const int dr = palette[i].red - palette[j].red;
            const int dg = palette[i].green - palette[j].green;
            const int db = palette[i].blue - palette[j].blue;
            nearest = std::min(nearest, dr * dr + dg * dg + db * db);
        }
        least[i] =
            nearest == INT_MAX ? INFINITY : middle * middle * static_cast<float>(nearest) / 4;
    }
    return least;
}

} // namespace

void refine(const rgb_picture& picture, const std::vector<colour>& palette,
            const nearest_colour& search, index_picture& indices, rgb_picture* sought) {
    seen_error error(picture, palette, indices);
    const float middle = error.middle();
    const float per_middle = 1 / middle;
    const std::vector<float> least = least_worth_changing(palette, middle);
    // A search of its own for each worker: a search fills its cells as it goes.
    std::vector<nearest_colour> searches(static_cast<std::size_t>(worker_count()), search);
    const auto refine_pixel = [&](int x, int y, nearest_colour& own) {
        const std::size_t p = static_cast<std::size_t>(y) * picture.width + x;
        const float* seen = error.at_pixel(x, y);
        if (seen[0] * seen[0] + seen[1] * seen[1] + seen[2] * seen[2] <= least[indices[p]])
            return;
        const colour& now = palette[indices[p]];
        // The change that would cancel the error seen here, as near as the
        // palette has it.
        const std::uint8_t best =
            own.nearest(aim(now.red, seen[0], per_middle), aim(now.green, seen[1], per_middle),
                        aim(now.blue, seen[2], per_middle));
        if (best == indices[p])
            return;
        const colour& next = palette[best];
        const float delta[CHANNELS] = {float(next.red - now.red), float(next.green - now.green),
                                       float(next.blue - now.blue)};
        // Taken only when it lowers the error seen: the nearest entry to the
        // aim may still leave it worse than it was.
        float change = 0;
        for (int c = 0; c < CHANNELS; ++c)
            change += delta[c] * (2 * seen[c] + delta[c] * middle);
        if (change >= 0)
            return;
        indices[p] = best;
        error.add(x, y, delta);
    };
    // A pixel's change reaches REACH rows up and down: bands of rows at
    // least twice that apart never touch the same values, so every other
    // band is refined at once, then the bands between them. The bands do
    // not depend on the number of processors, nor does the picture.
    const int bands = (picture.height + BAND_ROWS - 1) / BAND_ROWS;
    const auto refine_band = [&](int band, int worker) {
        nearest_colour& own = searches[static_cast<std::size_t>(worker)];
        const int end = std::min(picture.height, (band + 1) * BAND_ROWS);
        for (int y = band * BAND_ROWS; y < end; ++y)
            for (int x = 0; x < picture.width; ++x)
                refine_pixel(x, y, own);
    };
    for (int pass = 0; pass < PASSES; ++pass)
        for (int parity = 0; parity < 2; ++parity)
            for_each_job((bands - parity + 1) / 2,
                         [&](int i, int worker) { refine_band(2 * i + parity, worker); });
    if (sought == nullptr)
        return;
    *sought = {picture.width, picture.height, std::vector<std::uint8_t>(picture.rgb.size())};
    for_each_job(picture.height, [&](int y, int) {
        for (int x = 0; x < picture.width; ++x) {
            const std::size_t p = static_cast<std::size_t>(y) * picture.width + x;
            const colour& now = palette[indices[p]];
            const float* seen = error.at_pixel(x, y);
            std::uint8_t* out = sought->rgb.data() + p * CHANNELS;
            out[0] = static_cast<std::uint8_t>(aim(now.red, seen[0], per_middle));
            out[1] = static_cast<std::uint8_t>(aim(now.green, seen[1], per_middle));
            out[2] = static_cast<std::uint8_t>(aim(now.blue, seen[2], per_middle));
        }
    });
}

} // namespace boardtools
