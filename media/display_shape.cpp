/*
 * Fits pictures to a 4:3 screen by resampling each row with a Lanczos filter. The target width
 * follows from the line count; the source columns and weights of each output column are worked out
 * once and then shared by the rows and channels. Rows are not mixed, so the height stays as it
 * was.
 */
#include "media/display_shape.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

// Lanczos with three lobes: sharp without visible ringing on logos.
constexpr int LANCZOS_LOBES = 3;

double Sinc(double x)
{
    // The limit at 0, where the division below would be 0/0.
    if (x == 0)
        return 1.0;
    const double px = std::numbers::pi * x;
    return std::sin(px) / px;
}

double Lanczos(double x)
{
    return std::abs(x) < LANCZOS_LOBES ? Sinc(x) * Sinc(x / LANCZOS_LOBES) : 0.0;
}

// The source columns and their weights for one output column.
struct Taps {
    int first = 0;
    std::vector<double> weights;
};

// When shrinking, the filter is widened by the ratio so that it also smooths.
std::vector<Taps> ColumnTaps(int sourceWidth, int width)
{
    const double ratio = double(sourceWidth) / width;
    const double scale = std::max(1.0, ratio);
    const double support = LANCZOS_LOBES * scale;
    std::vector<Taps> columns(static_cast<std::size_t>(width));
    for (int x = 0; x < width; ++x) {
        // Samples sit at pixel centres. For 720 to 640 the ratio is 1.125, so column 0 is centred
        // on 0.0625 and, with a support of 3.375, takes source columns -3 to 3.
        const double centre = (x + 0.5) * ratio - 0.5;
        Taps& taps = columns[static_cast<std::size_t>(x)];
        taps.first = static_cast<int>(std::floor(centre - support)) + 1;
        const int last = static_cast<int>(std::ceil(centre + support)) - 1;
        double sum = 0;
        for (int s = taps.first; s <= last; ++s) {
            taps.weights.push_back(Lanczos((s - centre) / scale));
            sum += taps.weights.back();
        }
        // Sampled weights rarely add up to exactly 1; without this a flat area would change
        // brightness from column to column.
        for (double& w : taps.weights)
            w /= sum;
    }
    return columns;
}

}  // namespace

int DisplayWidthOf(int height)
{
    // Adding 1 before dividing by 3 rounds to nearest: 2 lines give 9 / 3 = 3 for 2.67.
    return (height * 4 + 1) / 3;
}

RgbPicture ResampleWidth(const RgbPicture& picture, int width)
{
    RgbPicture out;
    out.Resize(std::max(width, 0), picture.height);
    if (picture.width <= 0 || out.width == 0)
        return out;
    const std::vector<Taps> columns = ColumnTaps(picture.width, out.width);
    for (int y = 0; y < picture.height; ++y) {
        const uint8_t* in = picture.Row(y);
        uint8_t* row = out.Row(y);
        for (int x = 0; x < out.width; ++x) {
            const Taps& taps = columns[static_cast<std::size_t>(x)];
            for (int c = 0; c < RgbPicture::CHANNELS; ++c) {
                double sum = 0;
                for (std::size_t k = 0; k < taps.weights.size(); ++k) {
                    const int s = std::clamp(taps.first + static_cast<int>(k), 0, picture.width - 1);
                    sum += taps.weights[k] * in[s * RgbPicture::CHANNELS + c];
                }
                // The filter's negative lobes can push a sum outside 0 to 255 beside a hard edge,
                // and the cast would wrap it.
                row[x * RgbPicture::CHANNELS + c] = static_cast<uint8_t>(std::clamp(std::lround(sum), 0L, 255L));
            }
        }
    }
    return out;
}

RgbPicture ToDisplayAspect(const RgbPicture& picture)
{
    return ResampleWidth(picture, DisplayWidthOf(picture.height));
}
