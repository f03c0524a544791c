#include "media/resample.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

// Lanczos-3: a sinc windowed by a sinc three lobes wide.
constexpr double LANCZOS_LOBES = 3.0;

double Lanczos3(double x)
{
    x = std::fabs(x);
    if (x < 1e-12)
        return 1.0;
    if (x >= LANCZOS_LOBES)
        return 0.0;
    const double pix = std::numbers::pi * x;
    return LANCZOS_LOBES * std::sin(pix) * std::sin(pix / LANCZOS_LOBES) / (pix * pix);
}

// The source pixels and weights that make one output pixel along one axis.
struct Taps {
    std::vector<int> index;
    std::vector<double> weight;
};

// Output pixel i covers [start + i * step, start + (i + 1) * step) of the
// source axis; source pixel j has its centre at j + 0.5.
std::vector<Taps> AxisTaps(int sourceSize, double start, double length, int outSize)
{
    const double step = length / outSize;
    const double widening = std::max(1.0, step);
    const double reach = LANCZOS_LOBES * widening;
    std::vector<Taps> taps(static_cast<size_t>(outSize));
    for (int i = 0; i < outSize; ++i) {
        const double centre = start + (i + 0.5) * step;
        const int first = static_cast<int>(std::floor(centre - reach - 0.5));
        const int last = static_cast<int>(std::ceil(centre + reach - 0.5));
        Taps& t = taps[static_cast<size_t>(i)];
        double sum = 0;
        for (int j = first; j <= last; ++j) {
            const double w = Lanczos3((j + 0.5 - centre) / widening);
            if (w == 0.0)
                continue;
            t.index.push_back(std::clamp(j, 0, sourceSize - 1));
            t.weight.push_back(w);
            sum += w;
        }
        for (double& w : t.weight)
            w /= sum;
    }
    return taps;
}

uint8_t ToSample(double value)
{
    return static_cast<uint8_t>(std::clamp(std::floor(value + 0.5), 0.0, 255.0));
}

}  // namespace

RgbPicture ResampleWindow(const RgbPicture& source, const SourceWindow& window, int width, int height)
{
    const std::vector<Taps> columns = AxisTaps(source.width, window.x, window.width, width);
    const std::vector<Taps> rows = AxisTaps(source.height, window.y, window.height, height);

    // Only the source rows some output row reaches are resampled across.
    int firstRow = source.height;
    int lastRow = -1;
    for (const Taps& t : rows) {
        firstRow = std::min(firstRow, *std::min_element(t.index.begin(), t.index.end()));
        lastRow = std::max(lastRow, *std::max_element(t.index.begin(), t.index.end()));
    }
    const size_t across = static_cast<size_t>(width) * RgbPicture::CHANNELS;
    std::vector<double> narrowed(static_cast<size_t>(lastRow - firstRow + 1) * across);
    for (int y = firstRow; y <= lastRow; ++y) {
        const uint8_t* in = source.Row(y);
        double* out = narrowed.data() + static_cast<size_t>(y - firstRow) * across;
        for (int x = 0; x < width; ++x) {
            const Taps& t = columns[static_cast<size_t>(x)];
            double sum[3] = {0, 0, 0};
            for (size_t k = 0; k < t.index.size(); ++k) {
                const uint8_t* p = in + static_cast<size_t>(t.index[k]) * RgbPicture::CHANNELS;
                for (int c = 0; c < 3; ++c)
                    sum[c] += t.weight[k] * p[c];
            }
            std::copy(sum, sum + 3, out + static_cast<size_t>(x) * RgbPicture::CHANNELS);
        }
    }

    RgbPicture result;
    result.Resize(width, height);
    for (int y = 0; y < height; ++y) {
        const Taps& t = rows[static_cast<size_t>(y)];
        uint8_t* out = result.Row(y);
        for (size_t i = 0; i < across; ++i) {
            double sum = 0;
            for (size_t k = 0; k < t.index.size(); ++k)
                sum += t.weight[k] * narrowed[static_cast<size_t>(t.index[k] - firstRow) * across + i];
            out[i] = ToSample(sum);
        }
    }
    return result;
}

RgbPicture ResamplePicture(const RgbPicture& source, int width, int height)
{
    return ResampleWindow(source, {0, 0, static_cast<double>(source.width), static_cast<double>(source.height)},
                          width, height);
}
