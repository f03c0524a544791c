#include "media/picture_quality.h"

#include <cmath>
#include <limits>

namespace {

// The largest 8-bit sample.
constexpr double PEAK = 255.0;

uint8_t At(const PlaneView& plane, int x, int y)
{
    return plane.data[y * plane.stride + x];
}

}  // namespace

double LumaPsnr(const PlaneView& a, const PlaneView& b)
{
    double squaredError = 0;
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            const double d = double(At(a, x, y)) - double(At(b, x, y));
            squaredError += d * d;
        }
    }
    if (squaredError == 0)
        return std::numeric_limits<double>::infinity();
    const double meanSquaredError = squaredError / (double(a.width) * a.height);
    return 10.0 * std::log10(PEAK * PEAK / meanSquaredError);
}
