// Fast quantisation and inverse quantisation of 8 x 8 blocks, bit for bit the
// same as the plain versions in quantise.h, with the same arguments. Blocks
// are 64 coefficients in raster order; source and destination may be the
// same block. Weights are 1..255 and mquant 1..112, as the parameter checks
// and the quantiser-scale tables guarantee; level limits are at most 2047.
// The registry (kernel_registry.h) lists them with the processor level each
// needs.
#pragma once

#include <cstdint>

#if defined(__SSE2__)
int32_t quantise_intra_block_sse2(const int16_t* source, int16_t* destination, int32_t intra_dc_precision,
                                  const uint8_t* intra_matrix, int32_t mquant, int32_t level_limit);
// The same operations on eight lanes at a time.
int32_t quantise_intra_block_avx2(const int16_t* source, int16_t* destination, int32_t intra_dc_precision,
                                  const uint8_t* intra_matrix, int32_t mquant, int32_t level_limit);

int32_t quantise_non_intra_block_sse2(const int16_t* source, int16_t* destination, const uint8_t* non_intra_matrix,
                                      int32_t mquant, int32_t level_limit);

void dequantise_intra_block_sse2(const int16_t* source, int16_t* destination, int32_t intra_dc_precision,
                                 const uint8_t* intra_matrix, int32_t mquant, int32_t is_mpeg1);
void dequantise_non_intra_block_sse2(const int16_t* source, int16_t* destination,
                                     const uint8_t* non_intra_matrix, int32_t mquant, int32_t is_mpeg1);
#endif
