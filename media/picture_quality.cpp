/*
 * Scores in decibels how far one luma plane is from another, and builds the exact luma plane of an
 * RGB picture to serve as one side of that comparison.
 */
#include "media/picture_quality.h"

#include <cmath>
#include <limits>

namespace {

// The largest 8-bit sample.
constexpr double PEAK = 255.0;

// Studio range: black at 16, white 219 above it; BT.601 weights of R, G, B.
constexpr double LUMA_BLACK = 16.0;
constexpr double LUMA_RANGE = 219.0;
constexpr double KR = 0.299, KG = 0.587, KB = 0.114;

uint8_t At(const PlaneView& plane, int x, int y)
{
    return plane.data[y * plane.stride + x];
}

}  // namespace

// The loops run over the size of A alone, so B must be at least as large.
double LumaPsnr(const PlaneView& a, const PlaneView& b)
{
    double squaredError = 0;
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            const double d = double(At(a, x, y)) - double(At(b, x, y));
            squaredError += d * d;
        }
    }
    // Equal or empty planes leave here, before a division by zero below. An average error of one
    // level per sample gives 10 log10(65025), about 48.1 dB.
    if (squaredError == 0)
        return std::numeric_limits<double>::infinity();
    const double meanSquaredError = squaredError / (double(a.width) * a.height);
    return 10.0 * std::log10(PEAK * PEAK / meanSquaredError);
}

std::vector<uint8_t> StudioLumaOf(const RgbPicture& picture)
{
    std::vector<uint8_t> luma(static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height));
    for (int y = 0; y < picture.height; ++y) {
        const uint8_t* rgb = picture.Row(y);
        for (int x = 0; x < picture.width; ++x, rgb += RgbPicture::CHANNELS) {
            // White gives 16 + 219 = 235 and pure red 16 + 0.299 * 219 = 81.48, stored as 81, so
            // the rounded value always fits in a byte.
            const double value = LUMA_BLACK + (KR * rgb[0] + KG * rgb[1] + KB * rgb[2]) * LUMA_RANGE / PEAK;
            luma[static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width) + static_cast<std::size_t>(x)] =
                static_cast<uint8_t>(std::lround(value));
        }
    }
    return luma;
}
