/*
 * Converts RGB lines to luma and colour differences, and halves chroma planes across or down by
 * filtering. Each decimated sample is a sum of taps times source samples, which filter_result
 * scales and holds to a byte. Taps that would fall outside the line, picture or field read the
 * nearest permitted sample instead. No state is kept between calls.
 */
#include "encoder/dsp/picture_conversion.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "encoder/dsp/decimation_filters.h"

namespace {

uint8_t* line_of(uint8_t* plane, int32_t y, int32_t pitch)
{
    return plane + static_cast<std::ptrdiff_t>(y) * pitch;
}

const uint8_t* line_of(const uint8_t* plane, int32_t y, int32_t pitch)
{
    return plane + static_cast<std::ptrdiff_t>(y) * pitch;
}

// Values beyond a byte wrap instead of saturating: 256.3 truncates to 256 and becomes 0.
uint8_t low_byte_of_truncated(double value)
{
    return static_cast<uint8_t>(static_cast<int32_t>(value));
}

// Has to be at least the largest offset, in either direction, of the horizontal filters, as
// decimate_line_horizontally reads unclamped from this distance on.
constexpr int32_t FILTER_REACH = 6;

uint8_t filter_result(int32_t sum)
{
    // Divides by 512, rounding to nearest: 768 gives 1024 >> 9 = 2.
    return static_cast<uint8_t>(std::clamp((sum + 256) >> 9, 0, 255));
}

template <const auto& filter>
int32_t filter_sum_inside(const uint8_t* line, int32_t i)
{
    int32_t sum = 0;
    for (std::size_t n = 0; n < filter.tap.size(); ++n)
        sum += filter.tap[n] * line[i + filter.offset[n]];
    return sum;
}

template <const auto& filter>
int32_t filter_sum_clamped(const uint8_t* line, int32_t i, int32_t width)
{
    int32_t sum = 0;
    for (std::size_t n = 0; n < filter.tap.size(); ++n)
        sum += filter.tap[n] * line[std::clamp(i + filter.offset[n], 0, width - 1)];
    return sum;
}

// Only positions near the two ends need their taps held inside the line.
template <const auto& filter>
void decimate_line_horizontally(const uint8_t* line, int32_t width, uint8_t* out)
{
    // With width 16, i = 0, 2, 4 and 10, 12, 14 take the clamped sum, 6 and 8 the plain one.
    int32_t i = 0;
    for (; i <= width - 2 && i < FILTER_REACH; i += 2)
        out[i / 2] = filter_result(filter_sum_clamped<filter>(line, i, width));
    for (; i + FILTER_REACH < width; i += 2)
        out[i / 2] = filter_result(filter_sum_inside<filter>(line, i));
    for (; i <= width - 2; i += 2)
        out[i / 2] = filter_result(filter_sum_clamped<filter>(line, i, width));
}

// Produces one output line from the source lines around centre, with line
// numbers held to first..last.
template <const auto& filter>
void filter_vertically(const uint8_t* source, int32_t width, int32_t centre, int32_t first,
                       int32_t last, uint8_t* out)
{
    constexpr std::size_t N = filter.tap.size();
    std::array<const uint8_t*, N> lines;
    for (std::size_t n = 0; n < N; ++n)
        lines[n] = line_of(source, std::clamp(centre + filter.offset[n], first, last), width);
    for (int32_t x = 0; x < width; ++x) {
        int32_t sum = 0;
        for (std::size_t n = 0; n < N; ++n)
            sum += filter.tap[n] * lines[n][x];
        out[x] = filter_result(sum);
    }
}

}  // namespace

void convert_rgb_line(const ColourConversion& k, const uint8_t* rgb, int32_t width, uint8_t* luma, uint8_t* cb,
                      uint8_t* cr)
{
    for (int32_t x = 0; x < width; ++x, rgb += 3) {
        const double r = rgb[0];
        const double g = rgb[1];
        const double b = rgb[2];
        // Floating-point sums depend on their order, so regrouping these terms could break the
        // exact match with the fast variant.
        const double y = k.kg * g + k.kr * r + k.kb * b;
        luma[x] = low_byte_of_truncated(y * 0.85546875 + 16.5);
        cb[x] = low_byte_of_truncated((b - y) * k.cb_scale * 0.875 + 128.5);
        cr[x] = low_byte_of_truncated((r - y) * k.cr_scale * 0.875 + 128.5);
    }
}

void convert_444_to_422(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height, int32_t is_mpeg1)
{
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* line = line_of(source, y, width);
        uint8_t* out = line_of(destination, y, width / 2);
        if (is_mpeg1)
            decimate_line_horizontally<HALF_WAY>(line, width, out);
        else
            decimate_line_horizontally<MPEG2_HORIZONTAL>(line, width, out);
    }
}

void convert_422_to_420(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height,
                        int32_t progressive_frame)
{
    if (progressive_frame) {
        for (int32_t i = 0; i <= height - 2; i += 2)
            filter_vertically<HALF_WAY>(source, width, i, 0, height - 1, line_of(destination, i / 2, width));
        return;
    }
    for (int32_t i = 0; i <= height - 4; i += 4) {
        filter_vertically<TOP_FIELD_LINES>(source, width, i, 0, height - 2, line_of(destination, i / 2, width));
        filter_vertically<BOTTOM_FIELD_LINES>(source, width, i + 1, 1, height - 1,
                                              line_of(destination, i / 2 + 1, width));
    }
}
