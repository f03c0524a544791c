#include "media/picture_quality.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr double PEAK = 255.0;
// The window and stabilising constants of the SSIM paper.
constexpr int SSIM_WINDOW = 11;
constexpr double SSIM_SIGMA = 1.5;
constexpr double SSIM_C1 = (0.01 * PEAK) * (0.01 * PEAK);
constexpr double SSIM_C2 = (0.03 * PEAK) * (0.03 * PEAK);

uint8_t At(const PlaneView& plane, int x, int y)
{
    return plane.data[y * plane.stride + x];
}

// Normalised Gaussian taps of a window of SIZE samples.
std::vector<double> GaussianTaps(int size)
{
    std::vector<double> taps(static_cast<std::size_t>(size));
    double sum = 0;
    for (int i = 0; i < size; ++i) {
        const double d = i - (size - 1) / 2.0;
        taps[static_cast<std::size_t>(i)] = std::exp(-(d * d) / (2 * SSIM_SIGMA * SSIM_SIGMA));
        sum += taps[static_cast<std::size_t>(i)];
    }
    for (double& tap : taps)
        tap /= sum;
    return taps;
}

// The five local moments of both planes, filtered horizontally then
// vertically; each output is (width - window + 1) x (height - window + 1).
struct Moments {
    std::array<std::vector<double>, 5> planes;  // mean a, mean b, E[a^2], E[b^2], E[ab]
};

Moments LocalMoments(const PlaneView& a, const PlaneView& b, int windowX, int windowY)
{
    const std::vector<double> tapsX = GaussianTaps(windowX);
    const std::vector<double> tapsY = GaussianTaps(windowY);
    const int outWidth = a.width - windowX + 1;
    const int outHeight = a.height - windowY + 1;
    // Horizontal pass over every line.
    std::array<std::vector<double>, 5> rows;
    for (auto& plane : rows)
        plane.assign(static_cast<std::size_t>(outWidth) * a.height, 0.0);
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < outWidth; ++x) {
            double s[5] = {};
            for (int k = 0; k < windowX; ++k) {
                const double va = At(a, x + k, y);
                const double vb = At(b, x + k, y);
                const double w = tapsX[static_cast<std::size_t>(k)];
                s[0] += w * va;
                s[1] += w * vb;
                s[2] += w * va * va;
                s[3] += w * vb * vb;
                s[4] += w * va * vb;
            }
            for (int m = 0; m < 5; ++m)
                rows[m][static_cast<std::size_t>(y) * outWidth + x] = s[m];
        }
    }
    Moments moments;
    for (int m = 0; m < 5; ++m) {
        moments.planes[m].assign(static_cast<std::size_t>(outWidth) * outHeight, 0.0);
        for (int y = 0; y < outHeight; ++y) {
            for (int x = 0; x < outWidth; ++x) {
                double s = 0;
                for (int k = 0; k < windowY; ++k)
                    s += tapsY[static_cast<std::size_t>(k)] * rows[m][static_cast<std::size_t>(y + k) * outWidth + x];
                moments.planes[m][static_cast<std::size_t>(y) * outWidth + x] = s;
            }
        }
    }
    return moments;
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

double LumaSsim(const PlaneView& a, const PlaneView& b)
{
    if (a.width <= 0 || a.height <= 0)
        return 1.0;
    const int windowX = std::min(SSIM_WINDOW, a.width);
    const int windowY = std::min(SSIM_WINDOW, a.height);
    const Moments m = LocalMoments(a, b, windowX, windowY);
    const std::size_t count = m.planes[0].size();
    double sum = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const double muA = m.planes[0][i];
        const double muB = m.planes[1][i];
        const double varA = m.planes[2][i] - muA * muA;
        const double varB = m.planes[3][i] - muB * muB;
        const double cov = m.planes[4][i] - muA * muB;
        sum += ((2 * muA * muB + SSIM_C1) * (2 * cov + SSIM_C2)) /
               ((muA * muA + muB * muB + SSIM_C1) * (varA + varB + SSIM_C2));
    }
    return sum / double(count);
}
