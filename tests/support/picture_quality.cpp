#include "tests/support/picture_quality.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int CHANNELS = 3;
constexpr double BLUR_SIGMA = 1.0;
constexpr int BLUR_RADIUS = 4;
// SSIM's usual window and constants, for values 0 to 255.
constexpr double SSIM_SIGMA = 1.5;
constexpr int SSIM_RADIUS = 5;
constexpr double SSIM_C1 = (0.01 * 255) * (0.01 * 255);
constexpr double SSIM_C2 = (0.03 * 255) * (0.03 * 255);
constexpr int LEVEL_STEP = 17;

using plane = std::vector<double>;

std::vector<double> gaussian(double sigma, int radius) {
    std::vector<double> weights;
    double sum = 0;
    for (int i = -radius; i <= radius; ++i) {
        weights.push_back(std::exp(-i * i / (2 * sigma * sigma)));
        sum += weights.back();
    }
    for (double& w : weights)
        w /= sum;
    return weights;
}

// A separable blur, the picture's edge pixels repeated beyond it.
plane blurred(const plane& in, int width, int height, const std::vector<double>& weights) {
    const int radius = static_cast<int>(weights.size() / 2);
    plane across(in.size());
    plane out(in.size());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            double sum = 0;
            for (int i = -radius; i <= radius; ++i)
                sum += weights[static_cast<std::size_t>(i + radius)] *
                       in[static_cast<std::size_t>(y * width + std::clamp(x + i, 0, width - 1))];
            across[static_cast<std::size_t>(y * width + x)] = sum;
        }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            double sum = 0;
            for (int i = -radius; i <= radius; ++i)
                sum +=
                    weights[static_cast<std::size_t>(i + radius)] *
                    across[static_cast<std::size_t>(std::clamp(y + i, 0, height - 1) * width + x)];
            out[static_cast<std::size_t>(y * width + x)] = sum;
        }
    return out;
}

plane channel_of(const std::vector<std::uint8_t>& rgb, int channel) {
    plane out(rgb.size() / CHANNELS);
    for (std::size_t p = 0; p < out.size(); ++p)
        out[p] = rgb[p * CHANNELS + static_cast<std::size_t>(channel)];
    return out;
}

plane product(const plane& a, const plane& b) {
    plane out(a.size());
    for (std::size_t i = 0; i < a.size(); ++i)
        out[i] = a[i] * b[i];
    return out;
}

double ssim(const plane& a, const plane& b, int width, int height) {
    const std::vector<double> window = gaussian(SSIM_SIGMA, SSIM_RADIUS);
    const plane mean_a = blurred(a, width, height, window);
    const plane mean_b = blurred(b, width, height, window);
    const plane aa = blurred(product(a, a), width, height, window);
    const plane bb = blurred(product(b, b), width, height, window);
    const plane ab = blurred(product(a, b), width, height, window);
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const double var_a = aa[i] - mean_a[i] * mean_a[i];
        const double var_b = bb[i] - mean_b[i] * mean_b[i];
        const double cov = ab[i] - mean_a[i] * mean_b[i];
        sum +=
            (2 * mean_a[i] * mean_b[i] + SSIM_C1) * (2 * cov + SSIM_C2) /
            ((mean_a[i] * mean_a[i] + mean_b[i] * mean_b[i] + SSIM_C1) * (var_a + var_b + SSIM_C2));
    }
    return sum / static_cast<double>(a.size());
}

} // namespace

picture_match blurred_match(const std::vector<std::uint8_t>& original,
                            const std::vector<std::uint8_t>& shown, int width, int height) {
    const std::vector<double> blur = gaussian(BLUR_SIGMA, BLUR_RADIUS);
    double squared = 0;
    double ssim_sum = 0;
    for (int c = 0; c < CHANNELS; ++c) {
        const plane a = blurred(channel_of(original, c), width, height, blur);
        const plane b = blurred(channel_of(shown, c), width, height, blur);
        for (std::size_t i = 0; i < a.size(); ++i)
            squared += (a[i] - b[i]) * (a[i] - b[i]);
        ssim_sum += ssim(a, b, width, height);
    }
    const double mse = squared / static_cast<double>(original.size());
    picture_match match;
    match.psnr = mse == 0 ? INFINITY : 10 * std::log10(255.0 * 255.0 / mse);
    match.ssim = ssim_sum / CHANNELS;
    return match;
}

std::vector<std::uint8_t> dithered_to_board_colours(const std::vector<std::uint8_t>& original,
                                                    int width, int height) {
    std::vector<double> work(original.begin(), original.end());
    std::vector<std::uint8_t> out(original.size());
    const auto at = [&](int x, int y, int c) {
        return (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                static_cast<std::size_t>(x)) *
                   CHANNELS +
               static_cast<std::size_t>(c);
    };
    for (int y = 0; y < height; ++y) {
        const bool forward = y % 2 == 0;
        const int step = forward ? 1 : -1;
        for (int i = 0; i < width; ++i) {
            const int x = forward ? i : width - 1 - i;
            for (int c = 0; c < CHANNELS; ++c) {
                const double wanted = std::clamp(work[at(x, y, c)], 0.0, 255.0);
                const double got = std::round(wanted / LEVEL_STEP) * LEVEL_STEP;
                out[at(x, y, c)] = static_cast<std::uint8_t>(got);
                const double error = wanted - got;
                if (x + step >= 0 && x + step < width)
                    work[at(x + step, y, c)] += error * 7 / 16;
                if (y + 1 < height) {
                    if (x - step >= 0 && x - step < width)
                        work[at(x - step, y + 1, c)] += error * 3 / 16;
                    work[at(x, y + 1, c)] += error * 5 / 16;
                    if (x + step >= 0 && x + step < width)
                        work[at(x + step, y + 1, c)] += error * 1 / 16;
                }
            }
        }
    }
    return out;
}
