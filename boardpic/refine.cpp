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
// Before the colours pixels seek are read: after one pass they show most
// plainly what the palette lacks, before later passes mix around it.
constexpr int SOUGHT_PASSES = 1;
// The neighbours a pixel trades entries with: ahead in its row, and in the
// row below, so that each pair of neighbours is tried once a pass.
constexpr int TRADE_NEIGHBOURS = 4;
constexpr std::size_t PALETTE_MOST = 256;
constexpr int TRADE_OFFSETS[TRADE_NEIGHBOURS][2] = {{1, 0}, {-1, 1}, {0, 1}, {1, 1}};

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
    // How much a change at one pixel moves the error seen dx, dy away.
    float reach(int dx, int dy) const {
        return kernel_[static_cast<std::size_t>((dy + REACH) * ROW_TAPS + (dx + REACH) * CHANNELS)];
    }

    // The error seen moves by the kernel times delta around (x, y).
    void add(int x, int y, const float* delta) {
        float pattern[ROW_TAPS];
        for (int d = 0; d < SIDE; ++d)
            for (int c = 0; c < CHANNELS; ++c)
                pattern[d * CHANNELS + c] = delta[c];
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

// One refinement of a picture's indices: the moves a pixel is tried with.
class refiner {
  public:
    refiner(const rgb_picture& picture, const std::vector<colour>& palette,
            const nearest_colour& search, index_picture& indices)
        : picture_(picture), palette_(palette), search_(search), indices_(indices),
          error_(picture, palette, indices), middle_(error_.middle()),
          least_(least_worth_changing(palette, middle_)) {
        for (int n = 0; n < TRADE_NEIGHBOURS; ++n)
            trade_cost_[n] = 2 * (middle_ - error_.reach(TRADE_OFFSETS[n][0], TRADE_OFFSETS[n][1]));
        for (std::size_t i = 0; i < palette.size(); ++i)
            for (int n = 0; n < TRADE_NEIGHBOURS; ++n)
                least_trade_[i][static_cast<std::size_t>(n)] =
                    least_[i] / (middle_ * middle_) * trade_cost_[n] * trade_cost_[n];
    }

    // Rows top to end - 1, pixel by pixel: each takes the entry that best
    // cancels the error seen there, then trades with a neighbour where that
    // lowers the error seen (colour moved, each entry as much as before).
    void rows(int top, int end) {
        for (int y = top; y < end; ++y)
            for (int x = 0; x < picture_.width; ++x) {
                change(x, y);
                if (y + 1 < end)
                    trade(x, y);
            }
    }

    // The colour each pixel would need at the end to cancel the error seen
    // there: what the palette lacked.
    rgb_picture sought() {
        rgb_picture out{picture_.width, picture_.height,
                        std::vector<std::uint8_t>(picture_.rgb.size())};
        for_each_job(picture_.height, [&](int y, int) {
            for (int x = 0; x < picture_.width; ++x) {
                const std::size_t p = at(x, y);
                const colour& now = palette_[indices_[p]];
                const float* seen = error_.at_pixel(x, y);
                std::uint8_t* wanted = out.rgb.data() + p * CHANNELS;
                wanted[0] = static_cast<std::uint8_t>(aim(now.red, seen[0], 1 / middle_));
                wanted[1] = static_cast<std::uint8_t>(aim(now.green, seen[1], 1 / middle_));
                wanted[2] = static_cast<std::uint8_t>(aim(now.blue, seen[2], 1 / middle_));
            }
        });
        return out;
    }

  private:
    std::size_t at(int x, int y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(picture_.width) +
               static_cast<std::size_t>(x);
    }

    static void difference(const colour& to, const colour& from, float* delta) {
        delta[0] = static_cast<float>(to.red - from.red);
        delta[1] = static_cast<float>(to.green - from.green);
        delta[2] = static_cast<float>(to.blue - from.blue);
    }

    // The entry that would cancel the error seen here, as near as the
    // palette has it: of all entries the one that lowers the error seen the
    // most, taken when it lowers it at all.
    void change(int x, int y) {
        const std::size_t p = at(x, y);
        const float* seen = error_.at_pixel(x, y);
        if (seen[0] * seen[0] + seen[1] * seen[1] + seen[2] * seen[2] <= least_[indices_[p]])
            return;
        const colour& now = palette_[indices_[p]];
        const float per_middle = 1 / middle_;
        const std::uint8_t best =
            search_.nearest(aim(now.red, seen[0], per_middle), aim(now.green, seen[1], per_middle),
                            aim(now.blue, seen[2], per_middle));
        if (best == indices_[p])
            return;
        float delta[CHANNELS];
        difference(palette_[best], now, delta);
        float gain = 0;
        for (int c = 0; c < CHANNELS; ++c)
            gain += delta[c] * (2 * seen[c] + delta[c] * middle_);
        if (gain >= 0)
            return;
        indices_[p] = best;
        error_.add(x, y, delta);
    }

    // Trading entries with the neighbour q moves the error seen by delta at
    // p and by -delta at q, which changes it by 2 delta (seen p - seen q)
    // + 2 |delta|^2 (middle - reach to q): the best trade that lowers it.
    void trade(int x, int y) {
        const std::size_t p = at(x, y);
        const float* seen = error_.at_pixel(x, y);
        const colour& now = palette_[indices_[p]];
        float best_gain = 0;
        int best = -1;
        float best_delta[CHANNELS] = {};
        for (int n = 0; n < TRADE_NEIGHBOURS; ++n) {
            const int qx = x + TRADE_OFFSETS[n][0];
            if (qx < 0 || qx >= picture_.width)
                continue;
            const std::size_t q = at(qx, y + TRADE_OFFSETS[n][1]);
            if (indices_[q] == indices_[p])
                continue;
            const float* other_seen = error_.at_pixel(qx, y + TRADE_OFFSETS[n][1]);
            const float apart[CHANNELS] = {seen[0] - other_seen[0], seen[1] - other_seen[1],
                                           seen[2] - other_seen[2]};
            if (apart[0] * apart[0] + apart[1] * apart[1] + apart[2] * apart[2] <=
                least_trade_[indices_[p]][static_cast<std::size_t>(n)])
                continue;
            float delta[CHANNELS];
            difference(palette_[indices_[q]], now, delta);
            float gain = 0;
            for (int c = 0; c < CHANNELS; ++c)
                gain += delta[c] * (2 * apart[c] + delta[c] * trade_cost_[n]);
            if (gain < best_gain) {
                best_gain = gain;
                best = n;
                std::copy(delta, delta + CHANNELS, best_delta);
            }
        }
        if (best < 0)
            return;
        const int qx = x + TRADE_OFFSETS[best][0];
        const int qy = y + TRADE_OFFSETS[best][1];
        std::swap(indices_[p], indices_[at(qx, qy)]);
        error_.add(x, y, best_delta);
        const float back[CHANNELS] = {-best_delta[0], -best_delta[1], -best_delta[2]};
        error_.add(qx, qy, back);
    }

    const rgb_picture& picture_;
    const std::vector<colour>& palette_;
    const nearest_colour& search_;
    index_picture& indices_;
    seen_error error_;
    float middle_;
    std::vector<float> least_;
    float trade_cost_[TRADE_NEIGHBOURS] = {};
    // Per entry and neighbour, the squared difference of the errors seen
    // below which no trade can lower the error seen: a trade moves the
    // colour by at least the distance d to the entry's nearest other, and
    // lowers it only where the difference exceeds d times half the cost.
    std::vector<std::array<float, TRADE_NEIGHBOURS>> least_trade_ =
        std::vector<std::array<float, TRADE_NEIGHBOURS>>(PALETTE_MOST);
};

// Refines the picture passes times over. A pixel's change reaches REACH rows up and
// down: bands of rows at least twice that apart never touch the same
// values, so every other band is refined at once, then the bands between
// them. A trade stays within its band. The bands do not depend on the
// number of processors, nor does the picture.
void refine_passes(const rgb_picture& picture, refiner& refinement, int passes) {
    const int bands = (picture.height + BAND_ROWS - 1) / BAND_ROWS;
    for (int pass = 0; pass < passes; ++pass)
        for (int parity = 0; parity < 2; ++parity)
            for_each_job((bands - parity + 1) / 2, [&](int i, int) {
                const int band = 2 * i + parity;
                refinement.rows(band * BAND_ROWS, std::min(picture.height, (band + 1) * BAND_ROWS));
            });
}

} // namespace

void refine(const rgb_picture& picture, const std::vector<colour>& palette,
            const nearest_colour& search, index_picture& indices) {
    refiner refinement(picture, palette, search, indices);
    refine_passes(picture, refinement, PASSES);
}

rgb_picture sought_colours(const rgb_picture& picture, const std::vector<colour>& palette,
                           const nearest_colour& search, index_picture& indices) {
    refiner refinement(picture, palette, search, indices);
    refine_passes(picture, refinement, SOUGHT_PASSES);
    return refinement.sought();
}

} // namespace boardtools
