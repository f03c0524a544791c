#include "encoder/dsp/x86/fast_quantise.h"

#if defined(__SSE2__)

#include <immintrin.h>

namespace {

// Reconstructed coefficients are held to the 12-bit range.
constexpr int16_t lowest_coefficient = -2048;
constexpr int16_t highest_coefficient = 2047;

__m128i load8(const int16_t* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

void store8(int16_t* p, __m128i v)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

// Eight weights, zero-extended to 16 bits.
__m128i weights16(const uint8_t* matrix)
{
    return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(matrix)), _mm_setzero_si128());
}

__m128i sign_extend_low(__m128i v)
{
    return _mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16);
}

__m128i sign_extend_high(__m128i v)
{
    return _mm_srai_epi32(_mm_unpackhi_epi16(v, v), 16);
}

__m128 to_float(__m128i v)
{
    return _mm_cvtepi32_ps(v);
}

// ---- Quantisation ----------------------------------------------------------
//
// The plain quantiser divides twice, (32|x| + w/2) / w, then adds a rounding
// term r and divides by 2 mquant. For non-negative integers
// floor((floor(n / w) + r) / m) = floor((n + r w) / (w m)), so one division
// gives the same level. Numerator (below 2^21) and divisor (below 2^16) are
// exact in single precision, and for numerators below 2^24 the correctly
// rounded quotient never reaches the next integer, so truncating it is
// exactly the integer division.

// The numerator offset (w / 2 + r w) and divisor (2 mquant w) of four
// coefficients whose weights are the 32-bit lanes of w.
struct Divisors {
    __m128 offset;
    __m128 divisor;
};

Divisors divisors(__m128i w, float rounding, float twice_mquant)
{
    const __m128 weight = to_float(w);
    const __m128 half_weight = to_float(_mm_srli_epi32(w, 1));
    return {_mm_add_ps(half_weight, _mm_mul_ps(_mm_set1_ps(rounding), weight)),
            _mm_mul_ps(_mm_set1_ps(twice_mquant), weight)};
}

// Levels of four coefficients x (32-bit lanes) with the sign of x.
__m128i quantise4(__m128i x, const Divisors& d, __m128 limit)
{
    const __m128i negative = _mm_srai_epi32(x, 31);
    const __m128i magnitude = _mm_sub_epi32(_mm_xor_si128(x, negative), negative);
    const __m128 numerator = _mm_add_ps(_mm_mul_ps(to_float(magnitude), _mm_set1_ps(32.0f)), d.offset);
    const __m128i level = _mm_cvttps_epi32(_mm_min_ps(_mm_div_ps(numerator, d.divisor), limit));
    return _mm_sub_epi32(_mm_xor_si128(level, negative), negative);
}

// Eight levels of source[0..7] into destination[0..7].
__m128i quantise8(const int16_t* source, const uint8_t* matrix, float rounding, float twice_mquant, __m128 limit)
{
    const __m128i w = weights16(matrix);
    const __m128i zero = _mm_setzero_si128();
    const Divisors low = divisors(_mm_unpacklo_epi16(w, zero), rounding, twice_mquant);
    const Divisors high = divisors(_mm_unpackhi_epi16(w, zero), rounding, twice_mquant);
    const __m128i x = load8(source);
    return _mm_packs_epi32(quantise4(sign_extend_low(x), low, limit), quantise4(sign_extend_high(x), high, limit));
}

__m128 limit_for(int32_t level_limit)
{
    return _mm_set1_ps(static_cast<float>(level_limit));
}

int16_t quantise_intra_dc(int32_t x, int32_t intra_dc_precision)
{
    const int32_t step = 8 >> intra_dc_precision;
    const int32_t half = step >> 1;
    return static_cast<int16_t>(x >= 0 ? (x + half) / step : -((half - x) / step));
}

// ---- Inverse quantisation ----------------------------------------------------
//
// weight * mquant is at most 255 * 112 and fits 16 bits, so the products of
// levels and weights are exact 32-bit values from pmullw and pmulhw.

__m128i signs(__m128i v)
{
    return _mm_sub_epi32(_mm_cmplt_epi32(v, _mm_setzero_si128()), _mm_cmpgt_epi32(v, _mm_setzero_si128()));
}

// Division by 2^n rounding towards zero, as C++ divides.
template <int n>
__m128i divide_by_power_of_two(__m128i v)
{
    const __m128i bias = _mm_and_si128(_mm_srai_epi32(v, 31), _mm_set1_epi32((1 << n) - 1));
    return _mm_srai_epi32(_mm_add_epi32(v, bias), n);
}

// An even non-zero value moves one step towards zero.
__m128i oddify(__m128i f)
{
    const __m128i even = _mm_cmpeq_epi32(_mm_and_si128(f, _mm_set1_epi32(1)), _mm_setzero_si128());
    return _mm_sub_epi32(f, _mm_and_si128(signs(f), even));
}

__m128i limit_coefficients(__m128i low, __m128i high)
{
    // Saturating to 16 bits first keeps the order, so the clamp is exact.
    const __m128i packed = _mm_packs_epi32(low, high);
    return _mm_min_epi16(_mm_max_epi16(packed, _mm_set1_epi16(lowest_coefficient)),
                         _mm_set1_epi16(highest_coefficient));
}

// Levels times weight * mquant, as eight 32-bit products.
struct Products {
    __m128i low;
    __m128i high;
};

Products products(__m128i levels, __m128i scales)
{
    const __m128i low_halves = _mm_mullo_epi16(levels, scales);
    const __m128i high_halves = _mm_mulhi_epi16(levels, scales);
    return {_mm_unpacklo_epi16(low_halves, high_halves), _mm_unpackhi_epi16(low_halves, high_halves)};
}

__m128i scales8(const uint8_t* matrix, int32_t mquant)
{
    return _mm_mullo_epi16(weights16(matrix), _mm_set1_epi16(static_cast<int16_t>(mquant)));
}

// (level * weight * mquant) / 16.
template <bool is_mpeg1>
__m128i dequantise_intra4(__m128i product)
{
    const __m128i f = divide_by_power_of_two<4>(product);
    return is_mpeg1 ? oddify(f) : f;
}

// ((2 level + sign(level)) * weight * mquant) / 32, from the product
// level * weight * mquant and sign(level) * weight * mquant.
template <bool is_mpeg1>
__m128i dequantise_non_intra4(__m128i product, __m128i signed_scale)
{
    const __m128i f = divide_by_power_of_two<5>(_mm_add_epi32(_mm_add_epi32(product, product), signed_scale));
    return is_mpeg1 ? oddify(f) : f;
}

// Inverting the last coefficient's lowest bit when the sum of all 64 is even;
// the sum's parity is that of the lowest bits taken together.
void apply_mismatch_control(int16_t* block, __m128i lowest_bits)
{
    lowest_bits = _mm_xor_si128(lowest_bits, _mm_srli_si128(lowest_bits, 8));
    lowest_bits = _mm_xor_si128(lowest_bits, _mm_srli_si128(lowest_bits, 4));
    lowest_bits = _mm_xor_si128(lowest_bits, _mm_srli_si128(lowest_bits, 2));
    if ((_mm_cvtsi128_si32(lowest_bits) & 1) == 0)
        block[63] = static_cast<int16_t>(block[63] ^ 1);
}

template <bool is_mpeg1>
void dequantise_intra(const int16_t* source, int16_t* destination, int32_t intra_dc_precision,
                      const uint8_t* intra_matrix, int32_t mquant)
{
    // The DC is exempt from oddification and mismatch is controlled over the
    // finished block, DC included.
    const auto dc = static_cast<int16_t>(static_cast<int32_t>(source[0]) << (3 - intra_dc_precision));
    __m128i lowest_bits = _mm_setzero_si128();
    for (int i = 0; i < 64; i += 8) {
        const Products p = products(load8(source + i), scales8(intra_matrix + i, mquant));
        __m128i f = limit_coefficients(dequantise_intra4<is_mpeg1>(p.low), dequantise_intra4<is_mpeg1>(p.high));
        if (i == 0)
            f = _mm_insert_epi16(f, dc, 0);
        store8(destination + i, f);
        lowest_bits = _mm_xor_si128(lowest_bits, f);
    }
    if (!is_mpeg1)
        apply_mismatch_control(destination, lowest_bits);
}

template <bool is_mpeg1>
void dequantise_non_intra(const int16_t* source, int16_t* destination, const uint8_t* non_intra_matrix,
                          int32_t mquant)
{
    __m128i lowest_bits = _mm_setzero_si128();
    const __m128i zero = _mm_setzero_si128();
    for (int i = 0; i < 64; i += 8) {
        const __m128i levels = load8(source + i);
        const __m128i scales = scales8(non_intra_matrix + i, mquant);
        const Products p = products(levels, scales);
        // sign(level) * scale in 16 bits: the scale, negated for negative
        // levels, zero for zero levels.
        const __m128i negative = _mm_cmplt_epi16(levels, zero);
        const __m128i non_zero = _mm_or_si128(negative, _mm_cmpgt_epi16(levels, zero));
        const __m128i signed_scale =
            _mm_and_si128(_mm_sub_epi16(_mm_xor_si128(scales, negative), negative), non_zero);
        const __m128i f = limit_coefficients(
            dequantise_non_intra4<is_mpeg1>(p.low, sign_extend_low(signed_scale)),
            dequantise_non_intra4<is_mpeg1>(p.high, sign_extend_high(signed_scale)));
        store8(destination + i, f);
        lowest_bits = _mm_xor_si128(lowest_bits, f);
    }
    if (!is_mpeg1)
        apply_mismatch_control(destination, lowest_bits);
}

}  // namespace

int32_t quantise_intra_block_sse2(const int16_t* source, int16_t* destination, int32_t intra_dc_precision,
                                       const uint8_t* intra_matrix, int32_t mquant, int32_t level_limit)
{
    const int16_t dc = quantise_intra_dc(source[0], intra_dc_precision);
    const auto rounding = static_cast<float>((3 * mquant + 2) >> 2);
    const auto twice_mquant = static_cast<float>(2 * mquant);
    const __m128 limit = limit_for(level_limit);
    for (int i = 0; i < 64; i += 8)
        store8(destination + i, quantise8(source + i, intra_matrix + i, rounding, twice_mquant, limit));
    destination[0] = dc;
    return 1;
}

// The same operations on eight lanes at a time, in the same order for every
// value, so the levels are the same.
[[gnu::target("avx2")]] int32_t quantise_intra_block_avx2(const int16_t* source, int16_t* destination,
                                                               int32_t intra_dc_precision, const uint8_t* intra_matrix,
                                                               int32_t mquant, int32_t level_limit)
{
    const int16_t dc = quantise_intra_dc(source[0], intra_dc_precision);
    const __m256 rounding = _mm256_set1_ps(static_cast<float>((3 * mquant + 2) >> 2));
    const __m256 twice_mquant = _mm256_set1_ps(static_cast<float>(2 * mquant));
    const __m256 limit = _mm256_set1_ps(static_cast<float>(level_limit));
    const __m256 thirty_two = _mm256_set1_ps(32.0f);
    for (int i = 0; i < 64; i += 8) {
        const __m256i w = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(intra_matrix + i)));
        const __m256 weight = _mm256_cvtepi32_ps(w);
        const __m256 offset = _mm256_add_ps(_mm256_cvtepi32_ps(_mm256_srli_epi32(w, 1)), _mm256_mul_ps(rounding, weight));
        const __m256 divisor = _mm256_mul_ps(twice_mquant, weight);
        const __m256i x = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i)));
        const __m256i negative = _mm256_srai_epi32(x, 31);
        const __m256i magnitude = _mm256_sub_epi32(_mm256_xor_si256(x, negative), negative);
        const __m256 numerator = _mm256_add_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(magnitude), thirty_two), offset);
        const __m256i level = _mm256_cvttps_epi32(_mm256_min_ps(_mm256_div_ps(numerator, divisor), limit));
        const __m256i signed_level = _mm256_sub_epi32(_mm256_xor_si256(level, negative), negative);
        store8(destination + i,
               _mm_packs_epi32(_mm256_castsi256_si128(signed_level), _mm256_extracti128_si256(signed_level, 1)));
    }
    destination[0] = dc;
    return 1;
}

int32_t quantise_non_intra_block_sse2(const int16_t* source, int16_t* destination, const uint8_t* non_intra_matrix,
                                      int32_t mquant, int32_t level_limit)
{
    const auto twice_mquant = static_cast<float>(2 * mquant);
    const __m128 limit = limit_for(level_limit);
    __m128i any = _mm_setzero_si128();
    for (int i = 0; i < 64; i += 8) {
        const __m128i levels = quantise8(source + i, non_intra_matrix + i, 0.0f, twice_mquant, limit);
        store8(destination + i, levels);
        any = _mm_or_si128(any, levels);
    }
    return _mm_movemask_epi8(_mm_cmpeq_epi16(any, _mm_setzero_si128())) != 0xFFFF ? 1 : 0;
}

void dequantise_intra_block_sse2(const int16_t* source, int16_t* destination, int32_t intra_dc_precision,
                                 const uint8_t* intra_matrix, int32_t mquant, int32_t is_mpeg1)
{
    if (is_mpeg1)
        dequantise_intra<true>(source, destination, intra_dc_precision, intra_matrix, mquant);
    else
        dequantise_intra<false>(source, destination, intra_dc_precision, intra_matrix, mquant);
}

void dequantise_non_intra_block_sse2(const int16_t* source, int16_t* destination,
                                     const uint8_t* non_intra_matrix, int32_t mquant, int32_t is_mpeg1)
{
    if (is_mpeg1)
        dequantise_non_intra<true>(source, destination, non_intra_matrix, mquant);
    else
        dequantise_non_intra<false>(source, destination, non_intra_matrix, mquant);
}

#endif
