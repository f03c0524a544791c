#include "encoder/input/studio_conversion.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <vector>

#include "encoder/core/encoder_state.h"
#include "encoder/input/frame_input.h"

namespace {

// Studio range of 8-bit video: black 16, white 235; colour differences
// 16..240 around 128.
constexpr double luma_black = 16.0;
constexpr double luma_range = 219.0;
constexpr double chroma_zero = 128.0;
constexpr double chroma_range = 224.0;
constexpr double full_range = 255.0;

// A decimation filter: each chroma sample n is the weighted sum of the
// full-resolution samples 2n + offset (clamped to the picture).
struct Tap {
    int32_t offset;
    double weight;
};

// The chroma plane whose up-sampled picture is closest, in the least-squares
// sense, to the full-resolution colour differences, for the up-sampling
// decoders commonly apply when they show 4:2:0 pictures: bicubic
// interpolation (B = 0, C = 0.6) with the chroma samples taken as centred
// between each pair of columns and of lines. The taps are the middle row of
// that up-sampler's pseudo-inverse on a long line, cut to 14 and scaled to sum
// to 1; the same both ways. Measured with scripts/compare-quality.sh against
// the mean of each two-by-two square: RGB 0.4 dB better on average (as much as
// 1.3 dB on colour bars) with luma kept, the co-sited sample 1 to 2 dB worse.
constexpr std::array<Tap, 14> horizontal_taps{{{-6, -0.019438},
                                               {-5, 0.000465},
                                               {-4, 0.055920},
                                               {-3, 0.004910},
                                               {-2, -0.145019},
                                               {-1, 0.052000},
                                               {0, 0.551162},
                                               {1, 0.551162},
                                               {2, 0.052000},
                                               {3, -0.145019},
                                               {4, 0.004910},
                                               {5, 0.055920},
                                               {6, 0.000465},
                                               {7, -0.019438}}};
constexpr std::array<Tap, 14> vertical_taps = horizontal_taps;

uint8_t rounded_sample(double value)
{
    return static_cast<uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

double rgb_sample(std::span<const uint8_t> rgb, std::size_t at)
{
    return at < rgb.size() ? rgb[at] : 0.0;
}

struct FullChroma {
    LargeVector<double> cb;
    LargeVector<double> cr;
};

// Fills the luma plane inside the picture and returns both colour
// differences at full resolution, centred on 0.
FullChroma convert_samples(const EncoderState& s, std::span<const uint8_t> rgb, uint8_t* luma_plane)
{
    const ColourConversion k = colour_conversion(s.matrix_coefficients);
    const int32_t width = s.horizontal_size;
    const int32_t height = s.vertical_size;
    FullChroma chroma;
    chroma.cb.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    chroma.cr.resize(chroma.cb.size());
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* const luma = luma_plane + static_cast<std::ptrdiff_t>(y) * s.frame_width;
        for (int32_t x = 0; x < width; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                  static_cast<std::size_t>(x);
            const double r = rgb_sample(rgb, 3 * i);
            const double g = rgb_sample(rgb, 3 * i + 1);
            const double b = rgb_sample(rgb, 3 * i + 2);
            const double full_luma = k.kr * r + k.kg * g + k.kb * b;
            luma[x] = rounded_sample(luma_black + full_luma * luma_range / full_range);
            chroma.cb[i] = (b - full_luma) * k.cb_scale * chroma_range / full_range;
            chroma.cr[i] = (r - full_luma) * k.cr_scale * chroma_range / full_range;
        }
    }
    return chroma;
}

// FULL (WIDTH x HEIGHT) decimated to the chroma frame's size, unrounded,
// sources beyond the picture clamped to its edge.
LargeVector<double> decimated(const LargeVector<double>& full, int32_t width, int32_t height, const EncoderState& s)
{
    const int32_t chroma_width = s.chroma_frame_width;
    const int32_t chroma_height = s.chroma_frame_height;
    LargeVector<double> half(static_cast<std::size_t>(chroma_width) * static_cast<std::size_t>(height));
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < chroma_width; ++x) {
            double sum = 0.0;
            for (const Tap& tap : horizontal_taps)
                sum += tap.weight * full[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                         static_cast<std::size_t>(std::clamp(2 * x + tap.offset, 0, width - 1))];
            half[static_cast<std::size_t>(y) * static_cast<std::size_t>(chroma_width) + static_cast<std::size_t>(x)] =
                sum;
        }
    LargeVector<double> plane(static_cast<std::size_t>(chroma_width) * static_cast<std::size_t>(chroma_height));
    for (int32_t y = 0; y < chroma_height; ++y)
        for (int32_t x = 0; x < chroma_width; ++x) {
            double sum = 0.0;
            for (const Tap& tap : vertical_taps)
                sum += tap.weight * half[static_cast<std::size_t>(std::clamp(2 * y + tap.offset, 0, height - 1)) *
                                             static_cast<std::size_t>(chroma_width) +
                                         static_cast<std::size_t>(x)];
            plane[static_cast<std::size_t>(y) * static_cast<std::size_t>(chroma_width) + static_cast<std::size_t>(x)] =
                sum;
        }
    return plane;
}

// The up-sampler the decimation is fitted to, at DISTANCE chroma samples.
double upsampling_weight(double distance)
{
    constexpr double c = 0.6;  // B = 0
    const double x = std::fabs(distance);
    if (x < 1.0)
        return ((12.0 - 6.0 * c) * x * x * x + (6.0 * c - 18.0) * x * x + 6.0) / 6.0;
    if (x < 2.0)
        return c * (-x * x * x + 5.0 * x * x - 8.0 * x + 4.0);
    return 0.0;
}

// The up-sampler's four taps at half-sample steps reach at most eight
// full-resolution samples from one chroma sample (2n - 3 to 2n + 4; fewer at
// the edges, where it clamps).
constexpr int32_t spread_width = 8;

// The full-resolution samples one chroma sample reaches along a line, and
// its weight in each.
struct Spread {
    int32_t first = 0;
    int32_t count = 0;
    std::array<float, spread_width> weight{};  // zero beyond COUNT
    float energy = 0.0F;  // the sum of the squared weights
};

// The spreads of the (COUNT + 1) / 2 chroma samples from which the
// up-sampler rebuilds COUNT samples; taps beyond the edge, which it clamps,
// count as the edge sample's.
std::vector<Spread> spreads_of(int32_t count)
{
    const int32_t chroma_count = (count + 1) / 2;
    std::vector<Spread> spreads(static_cast<std::size_t>(chroma_count));
    for (Spread& spread : spreads)
        spread.first = count;
    for (int32_t x = 0; x < count; ++x) {
        const double position = (x - 0.5) / 2.0;
        const int32_t base = static_cast<int32_t>(std::floor(position));
        for (int32_t j = base - 1; j <= base + 2; ++j) {
            Spread& spread = spreads[static_cast<std::size_t>(std::clamp(j, 0, chroma_count - 1))];
            if (spread.count == 0)
                spread.first = x;
            const int32_t at = x - spread.first;
            spread.weight[static_cast<std::size_t>(at)] += static_cast<float>(upsampling_weight(position - j));
            spread.count = std::max(spread.count, at + 1);
        }
    }
    for (Spread& spread : spreads)
        for (int32_t i = 0; i < spread.count; ++i)
            spread.energy += spread.weight[static_cast<std::size_t>(i)] * spread.weight[static_cast<std::size_t>(i)];
    return spreads;
}

// A colour at the edge of the RGB cube hides every error that would take it
// beyond: a display clips it. The rounding search counts errors as if
// nothing were clipped, so it leaves alone each chroma sample that reaches
// such a pixel (on colour bars it would otherwise move errors from the
// hidden side to the seen one). One flag per chroma sample the up-sampler
// uses, row after row.
std::vector<uint8_t> frozen_samples(std::span<const uint8_t> rgb, int32_t width, int32_t height)
{
    const std::vector<Spread> across = spreads_of(width);
    const std::vector<Spread> down = spreads_of(height);
    // Per line, whether each chroma column reaches an edge colour.
    std::vector<uint8_t> along(static_cast<std::size_t>(height) * across.size(), 0);
    for (int32_t y = 0; y < height; ++y)
        for (std::size_t cx = 0; cx < across.size(); ++cx) {
            uint8_t& flag = along[static_cast<std::size_t>(y) * across.size() + cx];
            for (int32_t i = 0; i < across[cx].count && !flag; ++i) {
                const std::size_t at = 3 * (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                            static_cast<std::size_t>(across[cx].first + i));
                for (std::size_t c = 0; c < 3; ++c) {
                    const double value = rgb_sample(rgb, at + c);
                    if (value <= 0.0 || value >= full_range)
                        flag = 1;
                }
            }
        }
    std::vector<uint8_t> frozen(across.size() * down.size(), 0);
    for (std::size_t cy = 0; cy < down.size(); ++cy)
        for (std::size_t cx = 0; cx < across.size(); ++cx)
            for (int32_t j = 0; j < down[cy].count; ++j)
                frozen[cy * across.size() + cx] |=
                    along[static_cast<std::size_t>(down[cy].first + j) * across.size() + cx];
    return frozen;
}

// Sweeps of the rounding search; measured on the quality pictures, a third
// changed almost nothing.
constexpr int32_t rounding_sweeps = 2;

// DECIMATED rounded to the nearest levels into PLANE.
void round_to_nearest(const LargeVector<double>& decimated, uint8_t* plane)
{
    for (std::size_t i = 0; i < decimated.size(); ++i)
        plane[i] = rounded_sample(chroma_zero + decimated[i]);
}

// PLANE, the nearest levels of DECIMATED, rounded again so that its
// up-sampled picture comes closer to FULL (WIDTH x HEIGHT): each level moved
// to the other level around its exact value wherever that brings the
// up-sampled picture nearer (ERROR is scratch room). Independent rounding
// leaves an error of a twelfth of a level squared in every sample; levels
// rounded together cancel part of it.
void round_for_upsampling(const LargeVector<double>& decimated, const LargeVector<double>& full,
                          const std::vector<uint8_t>& frozen, int32_t width, int32_t height, const EncoderState& s,
                          uint8_t* plane, LargeVector<float>& error)
{
    const int32_t chroma_width = s.chroma_frame_width;
    const std::vector<Spread> across = spreads_of(width);
    const std::vector<Spread> down = spreads_of(height);
    // The up-sampled picture's error, with room beyond the right and bottom
    // edges so that every spread is read and written whole (its weights
    // beyond its count are zero): fixed-length loops the compiler vectorises.
    const std::size_t stride = static_cast<std::size_t>(width) + spread_width;
    error.assign(stride * (static_cast<std::size_t>(height) + spread_width), 0.0F);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            error[static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x)] = static_cast<float>(
                -(chroma_zero + full[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                     static_cast<std::size_t>(x)]));
    const auto corner = [&](const Spread& h, const Spread& v) {
        return &error[static_cast<std::size_t>(v.first) * stride + static_cast<std::size_t>(h.first)];
    };
    const auto spread_level = [&](const Spread& h, const Spread& v, float amount) {
        float* row = corner(h, v);
        for (int32_t j = 0; j < spread_width; ++j, row += stride) {
            const float vertical = amount * v.weight[static_cast<std::size_t>(j)];
            for (int32_t i = 0; i < spread_width; ++i)
                row[i] += vertical * h.weight[static_cast<std::size_t>(i)];
        }
    };
    // The sum of the error under a spread, weighted by it; accumulated by
    // column first so that the sums need no reordering to vectorise.
    const auto slope_under = [&](const Spread& h, const Spread& v) {
        std::array<float, spread_width> columns{};
        const float* row = corner(h, v);
        for (int32_t j = 0; j < spread_width; ++j, row += stride)
            for (int32_t i = 0; i < spread_width; ++i)
                columns[static_cast<std::size_t>(i)] += row[i] * v.weight[static_cast<std::size_t>(j)];
        float slope = 0.0F;
        for (int32_t i = 0; i < spread_width; ++i)
            slope += columns[static_cast<std::size_t>(i)] * h.weight[static_cast<std::size_t>(i)];
        return slope;
    };
    const std::size_t seen_width = across.size();
    const std::size_t seen_height = down.size();
    // The nearest levels up-sampled, a line at a time and then down the
    // picture.
    std::vector<float> line(stride, 0.0F);
    for (std::size_t cy = 0; cy < seen_height; ++cy) {
        std::fill(line.begin(), line.end(), 0.0F);
        for (std::size_t cx = 0; cx < seen_width; ++cx) {
            const float level = plane[cy * static_cast<std::size_t>(chroma_width) + cx];
            float* at = &line[static_cast<std::size_t>(across[cx].first)];
            for (int32_t i = 0; i < spread_width; ++i)
                at[i] += level * across[cx].weight[static_cast<std::size_t>(i)];
        }
        const Spread& v = down[cy];
        for (int32_t j = 0; j < spread_width; ++j) {
            float* row = &error[(static_cast<std::size_t>(v.first) + static_cast<std::size_t>(j)) * stride];
            const float weight = v.weight[static_cast<std::size_t>(j)];
            for (int32_t x = 0; x < width; ++x)
                row[x] += weight * line[static_cast<std::size_t>(x)];
        }
    }
    for (int32_t sweep = 0; sweep < rounding_sweeps; ++sweep) {
        bool changed = false;
        for (std::size_t cy = 0; cy < seen_height; ++cy)
            for (std::size_t cx = 0; cx < seen_width; ++cx) {
                if (frozen[cy * seen_width + cx])
                    continue;
                const Spread& h = across[cx];
                const Spread& v = down[cy];
                const float slope = slope_under(h, v);
                // Moving the level by d changes the squared error by
                // 2 d slope + d^2 energy: a step of one pays when the slope
                // exceeds half the energy.
                const float half_energy = h.energy * v.energy / 2.0F;
                uint8_t& level = plane[cy * static_cast<std::size_t>(chroma_width) + cx];
                const int32_t step = slope > half_energy ? -1 : slope < -half_energy ? 1 : 0;
                // A level stays one of the two around its exact value: a
                // rounding, whatever up-sampling a decoder uses.
                const double exact = chroma_zero + decimated[cy * static_cast<std::size_t>(chroma_width) + cx];
                if (step == 0 || level + step < 0 || level + step > 255 || std::fabs(level + step - exact) >= 1.0)
                    continue;
                level = static_cast<uint8_t>(level + step);
                spread_level(h, v, static_cast<float>(step));
                changed = true;
            }
        if (!changed)
            break;
    }
}

}  // namespace

StudioConversion::StudioConversion(const EncoderState& s, std::span<const uint8_t> rgb) : s_(s), rgb_(rgb)
{
    luma_.resize(static_cast<std::size_t>(s.frame_width) * static_cast<std::size_t>(s.frame_height));
    FullChroma chroma = convert_samples(s, rgb, luma_.data());
    extend_borders(luma_.data(), s.horizontal_size, s.vertical_size, s.frame_width, s.frame_height);
    full_cb_ = std::move(chroma.cb);
    full_cr_ = std::move(chroma.cr);
    decimated_cb_ = decimated(full_cb_, s.horizontal_size, s.vertical_size, s);
    decimated_cr_ = decimated(full_cr_, s.horizontal_size, s.vertical_size, s);
}

void StudioConversion::fill(FrameStore& store, ChromaRounding rounding) const
{
    std::copy(luma_.begin(), luma_.end(), store[0]);
    round_to_nearest(decimated_cb_, store[1]);
    round_to_nearest(decimated_cr_, store[2]);
    if (rounding == ChromaRounding::nearest)
        return;
    const int32_t width = s_.horizontal_size;
    const int32_t height = s_.vertical_size;
    const std::vector<uint8_t> frozen = frozen_samples(rgb_, width, height);
    LargeVector<float> error;
    round_for_upsampling(decimated_cb_, full_cb_, frozen, width, height, s_, store[1], error);
    round_for_upsampling(decimated_cr_, full_cr_, frozen, width, height, s_, store[2], error);
}

FrameStore StudioConversion::frame(ChromaRounding rounding) const
{
    FrameStore store;
    store.planes[0].resize(luma_.size());
    for (size_t c = 1; c <= 2; ++c)
        store.planes[c].resize(decimated_cb_.size());
    fill(store, rounding);
    return store;
}

void convert_rgb_frame_studio(const EncoderState& s, std::span<const uint8_t> rgb, FrameStore& store)
{
    StudioConversion(s, rgb).fill(store, ChromaRounding::nearest);
}
