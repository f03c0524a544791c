// Quantisation of 8 x 8 coefficient blocks to levels and the inverse
// quantisation a decoder applies (MPEG-2 with mismatch control, MPEG-1 with
// oddification), plus the quantiser-scale tables shared by the picture coder
// and the rate control.
#pragma once

#include <cstdint>

// quantiser_scale for q_scale_type 1, indexed by the 5-bit quantiser_scale_code.
inline constexpr int32_t non_linear_quantiser_scale[32] = {
    0,  1,  2,  3,  4,  5,  6,  7,  8,  10, 12, 14, 16,  18,  20,  22,
    24, 28, 32, 36, 40, 44, 48, 52, 56, 64, 72, 80, 88, 96, 104, 112,
};

// The 5-bit code used for a quantiser scale value 0..112 with q_scale_type 1.
// Values between two table entries are mapped as the encoder has always done,
// which is not always to the nearer entry (9 -> 8 but 30 -> 18).
inline constexpr int32_t mquant_to_code[113] = {
    0,  1,  2,  3,  4,  5,  6,  7,  8,  8,                                // 0..9
    9,  9,  10, 10, 11, 11, 12, 12, 13, 13,                              // 10..19
    14, 14, 15, 15, 16, 16, 16, 17, 17, 17,                              // 20..29
    18, 18, 18, 18, 19, 19, 19, 19, 20, 20,                              // 30..39
    20, 20, 21, 21, 21, 21, 22, 22, 22, 22,                              // 40..49
    23, 23, 23, 23, 24, 24, 24, 24, 24, 24,                              // 50..59
    24, 25, 25, 25, 25, 25, 25, 25, 26, 26,                              // 60..69
    26, 26, 26, 26, 26, 26, 27, 27, 27, 27,                              // 70..79
    27, 27, 27, 27, 28, 28, 28, 28, 28, 28,                              // 80..89
    28, 29, 29, 29, 29, 29, 29, 29, 29, 29,                              // 90..99
    29, 30, 30, 30, 30, 30, 30, 30, 31, 31,                              // 100..109
    31, 31, 31,                                                          // 110..112
};

// The reference kernels of quantisation. Blocks are 64 values in raster
// order; matrices are 64 weights in raster order. Source and destination may
// be the same block.

// The largest level magnitude a stream can carry: 255 in MPEG-1, 2047 in MPEG-2.
int32_t quantiser_level_limit(int32_t is_mpeg1);

// Intra block to levels. mquant is the quantiser scale itself (not its code).
// Levels are limited to +-level_limit. Always returns 1.
int32_t quantise_intra_block(const int16_t* source, int16_t* destination, int32_t intra_dc_precision,
                             const uint8_t* intra_matrix, int32_t mquant, int32_t level_limit);

// Non-intra block to levels, with a dead zone around zero. Returns 1 when at
// least one level is non-zero, else 0.
int32_t quantise_non_intra_block(const int16_t* source, int16_t* destination, const uint8_t* non_intra_matrix,
                                 int32_t mquant, int32_t level_limit);

// Levels back to coefficients; hands over to the MPEG-1 form when is_mpeg1.
void dequantise_intra_block(const int16_t* source, int16_t* destination, int32_t intra_dc_precision,
                            const uint8_t* intra_matrix, int32_t mquant, int32_t is_mpeg1);
void dequantise_non_intra_block(const int16_t* source, int16_t* destination, const uint8_t* non_intra_matrix,
                                int32_t mquant, int32_t is_mpeg1);

void dequantise_intra_block_mpeg1(const int16_t* source, int16_t* destination, int32_t intra_dc_precision,
                                  const uint8_t* intra_matrix, int32_t mquant);
void dequantise_non_intra_block_mpeg1(const int16_t* source, int16_t* destination,
                                      const uint8_t* non_intra_matrix, int32_t mquant);
