#include "encoder/dsp/x86/fast_picture_conversion.h"

#if defined(__SSE2__)

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <vector>

#include <immintrin.h>

#include "encoder/dsp/decimation_filters.h"
#include "encoder/dsp/picture_conversion.h"

namespace {

// The filter result of a sum: (sum + 256) >> 9 held to 0..255.
constexpr int32_t result_rounding = 256;
constexpr int result_shift = 9;

uint8_t filter_result(int32_t sum)
{
    return static_cast<uint8_t>(std::clamp((sum + result_rounding) >> result_shift, 0, 255));
}

// Eight sums of 16-bit samples side by side, as two times four 32-bit lanes.
struct Sums {
    __m128i low = _mm_setzero_si128();
    __m128i high = _mm_setzero_si128();

    // Adds tap0 * a + tap1 * b lane by lane.
    void add(__m128i a, __m128i b, int16_t tap0, int16_t tap1)
    {
        const uint32_t pair = static_cast<uint16_t>(tap0) | static_cast<uint32_t>(static_cast<uint16_t>(tap1)) << 16;
        const __m128i taps = _mm_set1_epi32(static_cast<int32_t>(pair));
        low = _mm_add_epi32(low, _mm_madd_epi16(_mm_unpacklo_epi16(a, b), taps));
        high = _mm_add_epi32(high, _mm_madd_epi16(_mm_unpackhi_epi16(a, b), taps));
    }

    // The eight filter results as bytes in the low half.
    __m128i results() const
    {
        const __m128i rounding = _mm_set1_epi32(result_rounding);
        const __m128i l = _mm_srai_epi32(_mm_add_epi32(low, rounding), result_shift);
        const __m128i h = _mm_srai_epi32(_mm_add_epi32(high, rounding), result_shift);
        return _mm_packus_epi16(_mm_packs_epi32(l, h), _mm_setzero_si128());
    }
};

// Sums tap[n] * sample(n) over the filter, two taps at a time.
template <const auto& filter, typename Sample>
Sums filter_sums(Sample sample)
{
    constexpr std::size_t N = filter.tap.size();
    Sums sums;
    for (std::size_t n = 0; n + 1 < N; n += 2)
        sums.add(sample(n), sample(n + 1), filter.tap[n], filter.tap[n + 1]);
    if constexpr (N % 2 == 1)
        sums.add(sample(N - 1), _mm_setzero_si128(), filter.tap[N - 1], 0);
    return sums;
}

void store_low8(uint8_t* out, __m128i v)
{
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), v);
}

// Room on either side of a padded line: more than the filters reach.
constexpr int32_t PADDING = 8;

// The line with its first and last samples repeated outwards, so that every
// output takes the same path; the plain decimation holds tap positions
// inside the line the same way.
void pad_line(const uint8_t* line, int32_t width, std::vector<uint8_t>& padded)
{
    std::fill(padded.begin(), padded.begin() + PADDING, line[0]);
    std::memcpy(padded.data() + PADDING, line, static_cast<std::size_t>(width));
    std::fill(padded.begin() + PADDING + width, padded.end(), line[width - 1]);
}

// Outputs k..k + 7 of a padded line: tap n reads the even bytes of the 16
// bytes at 2k + offset[n].
template <const auto& filter>
__m128i decimate8(const uint8_t* padded, int32_t k)
{
    const __m128i even_bytes = _mm_set1_epi16(0x00FF);
    return filter_sums<filter>([&](std::size_t n) {
               const uint8_t* p = padded + PADDING + 2 * k + filter.offset[n];
               return _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), even_bytes);
           })
        .results();
}

template <const auto& filter>
void decimate_plane_horizontally(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height)
{
    const int32_t outputs = width / 2;
    const int32_t whole = outputs - outputs % 8;
    // The last group of eight reads 16 bytes from 2 (outputs - 1) + the reach.
    std::vector<uint8_t> padded(static_cast<std::size_t>(2 * PADDING + 2 * (whole + 8) + 16));
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* line = source + static_cast<std::ptrdiff_t>(y) * width;
        uint8_t* out = destination + static_cast<std::ptrdiff_t>(y) * (width / 2);
        pad_line(line, width, padded);
        int32_t k = 0;
        for (; k < whole; k += 8)
            store_low8(out + k, decimate8<filter>(padded.data(), k));
        if (k < outputs) {
            uint8_t rest[8];
            store_low8(rest, decimate8<filter>(padded.data(), k));
            std::memcpy(out + k, rest, static_cast<std::size_t>(outputs - k));
        }
    }
}

// One output line from the source lines around centre, with line numbers
// held to first..last.
template <const auto& filter>
void filter_line_vertically(const uint8_t* source, int32_t width, int32_t centre, int32_t first, int32_t last,
                            uint8_t* out)
{
    constexpr std::size_t N = filter.tap.size();
    std::array<const uint8_t*, N> lines;
    for (std::size_t n = 0; n < N; ++n)
        lines[n] = source + static_cast<std::ptrdiff_t>(std::clamp(centre + filter.offset[n], first, last)) * width;
    int32_t x = 0;
    for (; x + 8 <= width; x += 8) {
        const __m128i zero = _mm_setzero_si128();
        const Sums sums = filter_sums<filter>([&](std::size_t n) {
            return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(lines[n] + x)), zero);
        });
        store_low8(out + x, sums.results());
    }
    for (; x < width; ++x) {
        int32_t sum = 0;
        for (std::size_t n = 0; n < N; ++n)
            sum += filter.tap[n] * lines[n][x];
        out[x] = filter_result(sum);
    }
}

// ---- Colour conversion -----------------------------------------------------

// The low bytes of eight 32-bit values, stored at out.
[[gnu::always_inline]] inline void store_low_bytes(uint8_t* out, const __m128i (&values)[2])
{
    const __m128i low_byte = _mm_set1_epi32(0xFF);
    const __m128i a = _mm_and_si128(values[0], low_byte);
    const __m128i b = _mm_and_si128(values[1], low_byte);
    store_low8(out, _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_setzero_si128()));
}

}  // namespace

// The plain version's operations in the same order, four pixels per
// register; the pixels a whole group of eight cannot take go through the
// plain version.
[[gnu::target("avx2")]] void convert_rgb_line_avx2(const ColourConversion& k, const uint8_t* rgb, int32_t width,
                                                   uint8_t* luma, uint8_t* cb, uint8_t* cr)
{
    const __m256d kr = _mm256_set1_pd(k.kr), kg = _mm256_set1_pd(k.kg), kb = _mm256_set1_pd(k.kb);
    const __m256d cb_scale = _mm256_set1_pd(k.cb_scale), cr_scale = _mm256_set1_pd(k.cr_scale);
    const __m256d luma_scale = _mm256_set1_pd(0.85546875), luma_offset = _mm256_set1_pd(16.5);
    const __m256d chroma_scale = _mm256_set1_pd(0.875), chroma_offset = _mm256_set1_pd(128.5);
    // Bytes 0, 3, 6, 9 (red), 1, 4, 7, 10 (green) and 2, 5, 8, 11 (blue) into
    // 32-bit lanes; -1 makes a zero byte.
    const __m128i red_bytes = _mm_setr_epi8(0, -1, -1, -1, 3, -1, -1, -1, 6, -1, -1, -1, 9, -1, -1, -1);
    const __m128i green_bytes = _mm_setr_epi8(1, -1, -1, -1, 4, -1, -1, -1, 7, -1, -1, -1, 10, -1, -1, -1);
    const __m128i blue_bytes = _mm_setr_epi8(2, -1, -1, -1, 5, -1, -1, -1, 8, -1, -1, -1, 11, -1, -1, -1);
    int32_t x = 0;
    // The second group of four reads 16 bytes from pixel x + 4.
    for (; 3 * x + 28 <= 3 * width; x += 8) {
        __m128i y_values[2], cb_values[2], cr_values[2];
        for (int h = 0; h < 2; ++h) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rgb + 3 * (x + 4 * h)));
            const __m256d r = _mm256_cvtepi32_pd(_mm_shuffle_epi8(bytes, red_bytes));
            const __m256d g = _mm256_cvtepi32_pd(_mm_shuffle_epi8(bytes, green_bytes));
            const __m256d b = _mm256_cvtepi32_pd(_mm_shuffle_epi8(bytes, blue_bytes));
            const __m256d y =
                _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(kg, g), _mm256_mul_pd(kr, r)), _mm256_mul_pd(kb, b));
            y_values[h] = _mm256_cvttpd_epi32(_mm256_add_pd(_mm256_mul_pd(y, luma_scale), luma_offset));
            cb_values[h] = _mm256_cvttpd_epi32(_mm256_add_pd(
                _mm256_mul_pd(_mm256_mul_pd(_mm256_sub_pd(b, y), cb_scale), chroma_scale), chroma_offset));
            cr_values[h] = _mm256_cvttpd_epi32(_mm256_add_pd(
                _mm256_mul_pd(_mm256_mul_pd(_mm256_sub_pd(r, y), cr_scale), chroma_scale), chroma_offset));
        }
        store_low_bytes(luma + x, y_values);
        store_low_bytes(cb + x, cb_values);
        store_low_bytes(cr + x, cr_values);
    }
    if (x < width)
        convert_rgb_line(k, rgb + 3 * x, width - x, luma + x, cb + x, cr + x);
}

void convert_444_to_422_sse2(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height,
                             int32_t is_mpeg1)
{
    if (is_mpeg1)
        decimate_plane_horizontally<HALF_WAY>(source, destination, width, height);
    else
        decimate_plane_horizontally<MPEG2_HORIZONTAL>(source, destination, width, height);
}

void convert_422_to_420_sse2(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height,
                             int32_t progressive_frame)
{
    auto line = [&](int32_t y) { return destination + static_cast<std::ptrdiff_t>(y) * width; };
    if (progressive_frame) {
        for (int32_t i = 0; i <= height - 2; i += 2)
            filter_line_vertically<HALF_WAY>(source, width, i, 0, height - 1, line(i / 2));
        return;
    }
    for (int32_t i = 0; i <= height - 4; i += 4) {
        filter_line_vertically<TOP_FIELD_LINES>(source, width, i, 0, height - 2, line(i / 2));
        filter_line_vertically<BOTTOM_FIELD_LINES>(source, width, i + 1, 1, height - 1, line(i / 2 + 1));
    }
}

#endif
