/*
 * Turns coefficients into levels by dividing by the matrix weight and then by twice mquant, and
 * turns levels back by multiplying. The inverse limits its results to 12 bits, except the intra
 * DC, and then makes the block's sum odd; the MPEG-1 forms adjust single coefficients instead.
 * Values are handled one index at a time, which is what allows working in place.
 */
#include "encoder/dsp/quantise.h"

#include <algorithm>

namespace {

constexpr int32_t mpeg1_level_limit = 255;
constexpr int32_t mpeg2_level_limit = 2047;

int32_t with_sign_of(int32_t x, int32_t magnitude)
{
    return x < 0 ? -magnitude : magnitude;
}

int32_t sign(int32_t x)
{
    return (x > 0) - (x < 0);
}

// 32·|x| divided by the weight, rounded to nearest.
int32_t weighted_magnitude(int32_t x, int32_t weight)
{
    const int32_t magnitude = x < 0 ? -x : x;
    // With x = -100 and weight 16 this is (3200 + 8) / 16 = 200. The weight must not be 0.
    return (32 * magnitude + (weight >> 1)) / weight;
}

int32_t quantise_intra_dc(int32_t x, int32_t intra_dc_precision)
{
    // Precisions 0..3 give steps 8, 4, 2, 1; a larger one would make the step 0 and the division
    // invalid. Halves round away from zero: 12 and -12 at step 8 give 2 and -2.
    const int32_t step = 8 >> intra_dc_precision;
    const int32_t half = step >> 1;
    return x >= 0 ? (x + half) / step : -((half - x) / step);
}

int32_t quantise_intra_ac(int32_t x, int32_t weight, int32_t mquant, int32_t level_limit)
{
    // Adding about three quarters of mquant rounds fractions from roughly 5/8 upwards: with weight
    // 16 and mquant 8, x = 100 gives (200 + 6) / 16 = 12, but x = 101 gives (202 + 6) / 16 = 13.
    const int32_t y = (weighted_magnitude(x, weight) + ((3 * mquant + 2) >> 2)) / (2 * mquant);
    return with_sign_of(x, std::min(y, level_limit));
}

int32_t quantise_non_intra(int32_t x, int32_t weight, int32_t mquant, int32_t level_limit)
{
    // No rounding term is added here, so with weight 16 and mquant 8, x = -7..7 becomes 0 and
    // 8..15 becomes 1.
    const int32_t y = weighted_magnitude(x, weight) / (2 * mquant);
    return with_sign_of(x, std::min(y, level_limit));
}

int32_t dequantise_intra_dc(int32_t level, int32_t intra_dc_precision)
{
    return static_cast<int16_t>(level << (3 - intra_dc_precision));
}

int32_t dequantise_intra_ac(int32_t level, int32_t weight, int32_t mquant)
{
    // The division truncates towards zero, which a right shift would not: -51 / 16 is -3, but -51
    // >> 4 is -4.
    return (level * weight * mquant) / 16;
}

int32_t dequantise_non_intra(int32_t level, int32_t weight, int32_t mquant)
{
    if (level == 0)
        return 0;
    // The added sign aims at the middle of the interval: level 1 with weight 16 and mquant 8 gives
    // 3 * 128 / 32 = 12, standing for inputs 8..15.
    return ((2 * level + sign(level)) * weight * mquant) / 32;
}

int16_t limit_coefficient(int32_t f)
{
    return static_cast<int16_t>(std::clamp(f, -2048, 2047));
}

// MPEG-1 keeps reconstructed coefficients odd: an even non-zero value moves
// one step towards zero.
int32_t oddify(int32_t f)
{
    // 6 becomes 5 and -6 becomes -5, while 0 stays 0 because its sign is 0.
    return (f & 1) == 0 ? f - sign(f) : f;
}

// Inverting the last coefficient's lowest bit when the sum is even keeps
// encoder and decoder inverse DCTs from drifting apart.
void apply_mismatch_control(int16_t* block)
{
    int32_t sum = 0;
    for (int i = 0; i < 64; ++i)
        sum += block[i];
    // A block of zeros has an even sum, so its last coefficient becomes 1.
    if ((sum & 1) == 0)
        block[63] = static_cast<int16_t>(block[63] ^ 1);
}

}  // namespace

int32_t quantiser_level_limit(int32_t is_mpeg1)
{
    return is_mpeg1 ? mpeg1_level_limit : mpeg2_level_limit;
}

int32_t quantise_intra_block(const int16_t* source, int16_t* destination, int32_t intra_dc_precision,
                             const uint8_t* intra_matrix, int32_t mquant, int32_t level_limit)
{
    destination[0] = static_cast<int16_t>(quantise_intra_dc(source[0], intra_dc_precision));
    for (int i = 1; i < 64; ++i)
        destination[i] = static_cast<int16_t>(quantise_intra_ac(source[i], intra_matrix[i], mquant, level_limit));
    return 1;
}

int32_t quantise_non_intra_block(const int16_t* source, int16_t* destination, const uint8_t* non_intra_matrix,
                                 int32_t mquant, int32_t level_limit)
{
    int32_t any_non_zero = 0;
    for (int i = 0; i < 64; ++i) {
        const int32_t level = quantise_non_intra(source[i], non_intra_matrix[i], mquant, level_limit);
        destination[i] = static_cast<int16_t>(level);
        any_non_zero |= level != 0;
    }
    return any_non_zero;
}

void dequantise_intra_block(const int16_t* source, int16_t* destination, int32_t intra_dc_precision,
                            const uint8_t* intra_matrix, int32_t mquant, int32_t is_mpeg1)
{
    if (is_mpeg1) {
        dequantise_intra_block_mpeg1(source, destination, intra_dc_precision, intra_matrix, mquant);
        return;
    }
    destination[0] = static_cast<int16_t>(dequantise_intra_dc(source[0], intra_dc_precision));
    for (int i = 1; i < 64; ++i)
        destination[i] = limit_coefficient(dequantise_intra_ac(source[i], intra_matrix[i], mquant));
    // Has to follow the loop, because the parity is that of the limited values, DC included.
    apply_mismatch_control(destination);
}

void dequantise_non_intra_block(const int16_t* source, int16_t* destination, const uint8_t* non_intra_matrix,
                                int32_t mquant, int32_t is_mpeg1)
{
    if (is_mpeg1) {
        dequantise_non_intra_block_mpeg1(source, destination, non_intra_matrix, mquant);
        return;
    }
    for (int i = 0; i < 64; ++i)
        destination[i] = limit_coefficient(dequantise_non_intra(source[i], non_intra_matrix[i], mquant));
    apply_mismatch_control(destination);
}

// The intra DC is exempt from oddification: MPEG-1 decoders reconstruct it
// as the level times eight, which is always even.
void dequantise_intra_block_mpeg1(const int16_t* source, int16_t* destination, int32_t intra_dc_precision,
                                  const uint8_t* intra_matrix, int32_t mquant)
{
    destination[0] = static_cast<int16_t>(dequantise_intra_dc(source[0], intra_dc_precision));
    for (int i = 1; i < 64; ++i)
        destination[i] = limit_coefficient(oddify(dequantise_intra_ac(source[i], intra_matrix[i], mquant)));
}

void dequantise_non_intra_block_mpeg1(const int16_t* source, int16_t* destination,
                                      const uint8_t* non_intra_matrix, int32_t mquant)
{
    // Limiting comes last: -2050 turns into -2049 and then -2048, where the reverse order would
    // end at -2047.
    for (int i = 0; i < 64; ++i)
        destination[i] =
            limit_coefficient(oddify(dequantise_non_intra(source[i], non_intra_matrix[i], mquant)));
}
