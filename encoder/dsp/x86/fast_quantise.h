// Fast quantisation and inverse quantisation of 8 x 8 blocks, bit for bit the
// same as the plain versions in quantise.h. Blocks are 64 coefficients in
// raster order; source and destination may be the same block. Weights are
// 1..255 and mquant 1..112, as the parameter checks and the quantiser-scale
// tables guarantee.
#pragma once

#include <cstdint>

// Intra block to levels, limited to +-level_limit (at most 2047). Always
// returns 1.
int32_t quantise_intra_block_fast(const int16_t* source, int16_t* destination, int32_t intra_dc_precision,
                                  const uint8_t* intra_matrix, int32_t mquant, int32_t level_limit);
#if defined(__SSE2__)
// The two forms quantise_intra_block_fast picks from, for processors without
// and with AVX2.
int32_t quantise_intra_block_fast_sse2(const int16_t* source, int16_t* destination, int32_t intra_dc_precision,
                                       const uint8_t* intra_matrix, int32_t mquant, int32_t level_limit);
int32_t quantise_intra_block_fast_avx2(const int16_t* source, int16_t* destination, int32_t intra_dc_precision,
                                       const uint8_t* intra_matrix, int32_t mquant, int32_t level_limit);
#endif

// Non-intra block to levels, with a dead zone around zero. Returns 1 when at
// least one level is non-zero, else 0.
int32_t quantise_non_intra_block_fast(const int16_t* source, int16_t* destination, const uint8_t* non_intra_matrix,
                                      int32_t mquant, int32_t level_limit);

// Levels back to coefficients: MPEG-2 with mismatch control, MPEG-1 with
// odd reconstruction values.
void dequantise_intra_block_fast(const int16_t* source, int16_t* destination, int32_t intra_dc_precision,
                                 const uint8_t* intra_matrix, int32_t mquant, int32_t is_mpeg1);
void dequantise_non_intra_block_fast(const int16_t* source, int16_t* destination,
                                     const uint8_t* non_intra_matrix, int32_t mquant, int32_t is_mpeg1);
