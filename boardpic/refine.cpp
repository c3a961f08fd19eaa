#include "boardpic/refine.h"

#include "boardpic/nearest_colour.h"
#include "boardpic/parallel.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>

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

// Four floats worked out side by side.
constexpr int LANES = 4;
using lanes = float __attribute__((vector_size(LANES * sizeof(float))));

lanes load(const float* from) {
    lanes value;
    std::memcpy(&value, from, sizeof value);
    return value;
}

// out[i] = the sum of weights[d] in[d][i] over d, in order: each value
// written once, in a loop the compiler vectorizes.
void weighted_sum(float* __restrict out, const std::array<const float*, SIDE>& in,
                  const std::array<float, SIDE>& weights, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        float sum = 0;
        for (std::size_t d = 0; d < SIDE; ++d)
            sum += weights[d] * in[d][i];
        out[i] = sum;
    }
}

// The error seen through the kernel, for every pixel and a margin of REACH
// all round, so that no update looks outside it: red, green and blue
// interleaved, rows of stride pixels.
class seen_error {
  public:
    seen_error(const rgb_picture& picture, const std::vector<colour>& palette,
               const index_picture& indices)
        : width_(picture.width), height_(picture.height), stride_(picture.width + 2 * REACH),
          values_(std::make_unique_for_overwrite<float[]>(
              static_cast<std::size_t>(stride_) * (picture.height + 2 * REACH) * CHANNELS)) {
        const std::array<float, SIDE> k = self_correlation();
        for (int dy = 0; dy < SIDE; ++dy)
            for (int dx = 0; dx < SIDE; ++dx)
                for (int c = 0; c < CHANNELS; ++c)
                    kernel_[static_cast<std::size_t>(dy * ROW_TAPS + dx * CHANNELS + c)] =
                        k[static_cast<std::size_t>(dy)] * k[static_cast<std::size_t>(dx)];
        middle_ = k[REACH] * k[REACH];
        // Along the rows, then down the columns, each pixel's error spread
        // over its neighbours, band by band. Each band makes the rows along
        // that it sums down (its own and REACH more each side) as it needs
        // them, in a ring of SIDE rows of the worker's own. Each band fills
        // its own rows, so that the memory is first touched by the
        // workers, all at once.
        const std::size_t row = static_cast<std::size_t>(stride_) * CHANNELS;
        const int rows = height_ + 2 * REACH;
        std::vector<std::vector<float>> rings(static_cast<std::size_t>(worker_count()));
        std::vector<std::vector<float>> row_errors(rings.size());
        const std::vector<float> nothing(row, 0);
        for_each_job((rows + BAND_ROWS - 1) / BAND_ROWS, [&](int band, int worker) {
            const int top = band * BAND_ROWS - REACH;
            const int bottom = std::min(top + BAND_ROWS, height_ + REACH);
            const int first = std::max(0, top - REACH);
            const int last = std::min(height_, bottom + REACH);
            std::vector<float>& ring = rings[static_cast<std::size_t>(worker)];
            ring.resize(SIDE * row);
            const auto along = [&](int y) {
                return ring.data() + static_cast<std::size_t>(y % SIDE) * row;
            };
            // A row's errors with twice REACH pixels of nothing each side.
            std::vector<float>& row_error = row_errors[static_cast<std::size_t>(worker)];
            row_error.resize(static_cast<std::size_t>(width_ + 4 * REACH) * CHANNELS);
            float* const errors = row_error.data() + 2 * REACH * CHANNELS;
            std::array<const float*, SIDE> from{};
            int made = first; // the rows along from first to made - 1
            for (int y = top; y < bottom; ++y) {
                for (; made < std::min(last, y + REACH + 1); ++made) {
                    const std::size_t pixel = static_cast<std::size_t>(made) * width_;
                    for (int x = 0; x < width_; ++x) {
                        const colour& c = palette[indices[pixel + x]];
                        const std::uint8_t* o = picture.rgb.data() + (pixel + x) * CHANNELS;
                        float* e = errors + static_cast<std::size_t>(x) * CHANNELS;
                        e[0] = static_cast<float>(c.red - o[0]);
                        e[1] = static_cast<float>(c.green - o[1]);
                        e[2] = static_cast<float>(c.blue - o[2]);
                    }
                    for (int d = 0; d < SIDE; ++d)
                        from[static_cast<std::size_t>(d)] = errors - d * CHANNELS;
                    weighted_sum(along(made), from, k, row);
                }
                for (int d = 0; d < SIDE; ++d) {
                    const int source = y + REACH - d;
                    from[static_cast<std::size_t>(d)] =
                        source >= first && source < last ? along(source) : nothing.data();
                }
                weighted_sum(values_.get() + at(-REACH, y), from, k, row);
            }
        });
    }

    float* at_pixel(int x, int y) { return values_.get() + at(x, y); }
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
            float* __restrict row = values_.get() + at(x - REACH, y - REACH + dy);
            const float* __restrict weights = kernel_.data() + dy * ROW_TAPS;
            for (int i = 0; i < ROW_TAPS; ++i)
                row[i] += weights[i] * pattern[i];
        }
    }

  private:
    std::size_t at(int x, int y) const {
        return (static_cast<std::size_t>(y + REACH) * stride_ +
                static_cast<std::size_t>(x + REACH)) *
               CHANNELS;
    }

    int width_, height_, stride_;
    std::unique_ptr<float[]> values_;
    std::array<float, SIDE * ROW_TAPS> kernel_{};
    float middle_ = 0;
};

// The value that would cancel the error seen, rounded, within 0 to 255.
int aim(float now, float seen, float per_middle) {
    const float wanted = std::clamp(now - seen * per_middle, 0.0f, 255.0f);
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
        for (const colour& c : palette)
            shown_.push_back({float(c.red), float(c.green), float(c.blue), 0});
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

    // The entry that would cancel the error seen here, as near as the
    // palette has it: of all entries the one that lowers the error seen the
    // most, taken when it lowers it at all.
    void change(int x, int y) {
        const std::size_t p = at(x, y);
        const float* seen = error_.at_pixel(x, y);
        if (seen[0] * seen[0] + seen[1] * seen[1] + seen[2] * seen[2] <= least_[indices_[p]])
            return;
        const float* now = shown_[indices_[p]].data();
        const float per_middle = 1 / middle_;
        const std::uint8_t best =
            search_.nearest(aim(now[0], seen[0], per_middle), aim(now[1], seen[1], per_middle),
                            aim(now[2], seen[2], per_middle));
        if (best == indices_[p])
            return;
        float delta[CHANNELS];
        float gain = 0;
        for (int c = 0; c < CHANNELS; ++c) {
            delta[c] = shown_[best][static_cast<std::size_t>(c)] - now[c];
            gain += delta[c] * (2 * seen[c] + delta[c] * middle_);
        }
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
        const float* now = shown_[indices_[p]].data();
        // Every neighbour's gain, without a branch that the processor could
        // not foresee: a neighbour of the same entry gains nothing, one
        // beyond the row's end is given none. The channels are worked out
        // side by side, a fourth lane beside them whose colour is nothing.
        const lanes here = load(seen);
        const lanes colour_now = load(now);
        float gains[TRADE_NEIGHBOURS];
        for (int n = 0; n < TRADE_NEIGHBOURS; ++n) {
            const int wanted_x = x + TRADE_OFFSETS[n][0];
            const int qx = std::clamp(wanted_x, 0, picture_.width - 1);
            const int qy = y + TRADE_OFFSETS[n][1];
            const lanes delta = load(shown_[indices_[at(qx, qy)]].data()) - colour_now;
            const lanes each =
                delta * (2 * (here - load(error_.at_pixel(qx, qy))) + delta * trade_cost_[n]);
            const float gain = each[0] + each[1] + each[2];
            gains[n] = qx == wanted_x ? gain : 0;
        }
        int best = 0;
        for (int n = 1; n < TRADE_NEIGHBOURS; ++n)
            best = gains[n] < gains[best] ? n : best;
        if (!(gains[best] < 0))
            return;
        const int qx = x + TRADE_OFFSETS[best][0];
        const int qy = y + TRADE_OFFSETS[best][1];
        const std::size_t q = at(qx, qy);
        float delta[CHANNELS];
        for (int c = 0; c < CHANNELS; ++c)
            delta[c] = shown_[indices_[q]][static_cast<std::size_t>(c)] - now[c];
        std::swap(indices_[p], indices_[q]);
        error_.add(x, y, delta);
        const float back[CHANNELS] = {-delta[0], -delta[1], -delta[2]};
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
    // The palette's colours as floats, entry by entry.
    std::vector<std::array<float, LANES>> shown_;
};

// Refines the picture passes times over. A pixel's change reaches REACH
// rows up and down: bands of rows at least twice that apart never touch the
// same values. In each pass the even bands are refined, then the odd ones,
// each from its neighbours as they were left: an even band's pass waits
// for its neighbours' pass before, an odd band's for theirs of this pass.
// No band waits for more: where one is slow, the others go on. A trade
// stays within its band. The bands do not depend on the number of
// processors, nor does the picture.
void refine_passes(const rgb_picture& picture, refiner& refinement, int passes) {
    const int bands = (picture.height + BAND_ROWS - 1) / BAND_ROWS;
    const int evens = (bands + 1) / 2;
    std::vector<std::atomic<int>> finished(static_cast<std::size_t>(bands)); // passes, per band
    const auto wait_for = [&](int band, int passes_done) {
        if (band < 0 || band >= bands)
            return;
        std::atomic<int>& done = finished[static_cast<std::size_t>(band)];
        for (int now; (now = done.load(std::memory_order_acquire)) < passes_done;)
            done.wait(now, std::memory_order_acquire);
    };
    // The jobs in an order in which each waits only for jobs before it.
    for_each_job(passes * bands, [&](int job, int) {
        const int pass = job / bands;
        const int i = job % bands;
        const int band = i < evens ? 2 * i : 2 * (i - evens) + 1;
        wait_for(band, pass);
        wait_for(band - 1, pass + band % 2);
        wait_for(band + 1, pass + band % 2);
        refinement.rows(band * BAND_ROWS, std::min(picture.height, (band + 1) * BAND_ROWS));
        std::atomic<int>& done = finished[static_cast<std::size_t>(band)];
        done.fetch_add(1, std::memory_order_release);
        done.notify_all();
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
