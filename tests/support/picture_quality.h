// How close what the board shows comes to the original picture, as the tests
// and the benchmark judge it: both blurred by a Gaussian of sigma 1 pixel,
// channel by channel, in sRGB 0 to 255, so that a dither pattern counts as
// the average of its neighbours, as the eye sees it; then their PSNR and SSIM.
#pragma once

#include <cstdint>
#include <vector>

// Pictures of width x height pixels, red, green and blue per pixel.
struct picture_match {
    double psnr = 0; // dB
    double ssim = 0; // 0 to 1
};

picture_match blurred_match(const std::vector<std::uint8_t>& original,
                            const std::vector<std::uint8_t>& shown, int width, int height);

// The ceiling: the original dithered by serpentine Floyd-Steinberg straight to
// all 4096 colours the board shows (17 r, 17 g, 17 b; r, g, b 0 to 15).
std::vector<std::uint8_t> dithered_to_board_colours(const std::vector<std::uint8_t>& original,
                                                    int width, int height);
