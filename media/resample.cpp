#include "media/resample.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

// Lanczos-3: a sinc windowed by a sinc three lobes wide.
constexpr double LANCZOS_LOBES = 3.0;
// The most source pixels one output pixel takes along an axis from the
// filter. The filter's taps and its intermediate rows grow with the source
// pixels it covers: a picture far longer in one direction than the output
// (1 x 100,000,000 made 720 x 576 asks for terabytes) is first averaged over
// blocks of whole pixels along that axis. Sources up to this many times the
// output in each direction are filtered as they are.
constexpr double MAX_FILTER_STEP = 32.0;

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

// The block length that brings LENGTH source pixels for OUT_SIZE output
// pixels within MAX_FILTER_STEP; 1 when they are within it already.
int BlockLength(double length, int outSize)
{
    const double step = length / outSize;
    return step > MAX_FILTER_STEP ? static_cast<int>(std::ceil(step / MAX_FILTER_STEP)) : 1;
}

// SOURCE averaged over blocks of BLOCK_WIDTH x BLOCK_HEIGHT pixels (the
// blocks at the right and bottom edges may hold fewer), rounded.
RgbPicture AverageBlocks(const RgbPicture& source, int blockWidth, int blockHeight)
{
    RgbPicture out;
    out.Resize((source.width + blockWidth - 1) / blockWidth, (source.height + blockHeight - 1) / blockHeight);
    std::vector<uint64_t> sums(out.RowBytes());
    for (int outY = 0; outY < out.height; ++outY) {
        std::fill(sums.begin(), sums.end(), 0);
        const int firstY = outY * blockHeight;
        const int endY = std::min(source.height, firstY + blockHeight);
        for (int y = firstY; y < endY; ++y) {
            const uint8_t* in = source.Row(y);
            for (int x = 0; x < source.width; ++x)
                for (int c = 0; c < RgbPicture::CHANNELS; ++c)
                    sums[static_cast<size_t>(x / blockWidth) * RgbPicture::CHANNELS + c] +=
                        in[static_cast<size_t>(x) * RgbPicture::CHANNELS + c];
        }
        uint8_t* row = out.Row(outY);
        for (int outX = 0; outX < out.width; ++outX) {
            const uint64_t count =
                static_cast<uint64_t>(std::min(blockWidth, source.width - outX * blockWidth)) * (endY - firstY);
            for (int c = 0; c < RgbPicture::CHANNELS; ++c) {
                const size_t at = static_cast<size_t>(outX) * RgbPicture::CHANNELS + c;
                row[at] = static_cast<uint8_t>((sums[at] + count / 2) / count);
            }
        }
    }
    return out;
}

RgbPicture FilterWindow(const RgbPicture& source, const SourceWindow& window, int width, int height)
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

}  // namespace

RgbPicture ResampleWindow(const RgbPicture& source, const SourceWindow& window, int width, int height)
{
    const int blockWidth = BlockLength(window.width, width);
    const int blockHeight = BlockLength(window.height, height);
    if (blockWidth == 1 && blockHeight == 1)
        return FilterWindow(source, window, width, height);
    const SourceWindow blockWindow = {window.x / blockWidth, window.y / blockHeight, window.width / blockWidth,
                                      window.height / blockHeight};
    return FilterWindow(AverageBlocks(source, blockWidth, blockHeight), blockWindow, width, height);
}

RgbPicture ResamplePicture(const RgbPicture& source, int width, int height)
{
    return ResampleWindow(source, {0, 0, static_cast<double>(source.width), static_cast<double>(source.height)},
                          width, height);
}
