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
    std::vector<double> cb;
    std::vector<double> cr;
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

// FULL (WIDTH x HEIGHT) decimated into PLANE, every sample of the chroma
// frame filled, sources beyond the picture clamped to its edge.
void decimate(const std::vector<double>& full, int32_t width, int32_t height, const EncoderState& s, uint8_t* plane)
{
    const int32_t chroma_width = s.chroma_frame_width;
    const int32_t chroma_height = s.chroma_frame_height;
    std::vector<double> half(static_cast<std::size_t>(chroma_width) * static_cast<std::size_t>(height));
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < chroma_width; ++x) {
            double sum = 0.0;
            for (const Tap& tap : horizontal_taps)
                sum += tap.weight * full[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                         static_cast<std::size_t>(std::clamp(2 * x + tap.offset, 0, width - 1))];
            half[static_cast<std::size_t>(y) * static_cast<std::size_t>(chroma_width) + static_cast<std::size_t>(x)] =
                sum;
        }
    for (int32_t y = 0; y < chroma_height; ++y)
        for (int32_t x = 0; x < chroma_width; ++x) {
            double sum = 0.0;
            for (const Tap& tap : vertical_taps)
                sum += tap.weight * half[static_cast<std::size_t>(std::clamp(2 * y + tap.offset, 0, height - 1)) *
                                             static_cast<std::size_t>(chroma_width) +
                                         static_cast<std::size_t>(x)];
            plane[static_cast<std::ptrdiff_t>(y) * chroma_width + x] = rounded_sample(chroma_zero + sum);
        }
}

}  // namespace

void convert_rgb_frame_studio(const EncoderState& s, std::span<const uint8_t> rgb, FrameStore& store)
{
    const FullChroma chroma = convert_samples(s, rgb, store[0]);
    extend_borders(store[0], s.horizontal_size, s.vertical_size, s.frame_width, s.frame_height);
    decimate(chroma.cb, s.horizontal_size, s.vertical_size, s, store[1]);
    decimate(chroma.cr, s.horizontal_size, s.vertical_size, s, store[2]);
}
