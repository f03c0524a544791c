// Rate-distortion optimised quantisation of intra blocks (MPEG-2) and the
// exact number of bits the picture coder spends on a block of levels.
//
// Blocks are 64 values in raster order, matrices 64 weights in raster order,
// SCAN maps scan positions to raster indices (zig-zag or alternate). The
// forward transform is orthonormal, so squared errors of coefficients are
// squared errors of samples.
#pragma once

#include <cstdint>

// How one intra block is quantised and coded.
struct IntraBlockCoding {
    const uint8_t* intra_matrix = nullptr;
    const uint8_t* scan = nullptr;
    int32_t mquant = 2;  // the quantiser scale itself, not its code
    int32_t intra_dc_precision = 0;
    int32_t intra_vlc_format = 0;
};

// Bits of the AC levels and the end of block as the picture coder writes them.
int32_t intra_ac_bits(const int16_t* levels, const uint8_t* scan, int32_t intra_vlc_format);

// The whole block: DC difference to the predictor (CC 0 luminance, 1 or 2
// chrominance), AC levels and end of block.
int32_t intra_block_bits(const int16_t* levels, int32_t dc_difference, int32_t cc, const uint8_t* scan,
                         int32_t intra_vlc_format);

// The coefficient a decoder reconstructs from an AC level (before mismatch
// control, which touches coefficient 63 by one at most).
int32_t dequantised_intra_ac(int32_t level, int32_t weight, int32_t mquant);

struct RdoBlock {
    int32_t ac_bits = 0;      // AC levels and end of block
    int64_t distortion = 0;   // squared error of all 64 coefficients
};

// Chooses each AC level among zero and the two levels around the exact
// quotient so that distortion + LAMBDA * bits is smallest over the whole
// block, runs and end of block included; the DC level is quantised as the
// plain quantiser does (its cost depends on the neighbouring blocks).
// LAMBDA 0 gives the levels nearest to the coefficients.
RdoBlock rdo_quantise_intra_block(const int16_t* coefficients, int16_t* levels, const IntraBlockCoding& coding,
                                  double lambda);

// The DC level of the plain quantiser and the coefficient it stands for.
int32_t quantise_intra_dc_level(int32_t coefficient, int32_t intra_dc_precision);
int32_t dequantised_intra_dc(int32_t level, int32_t intra_dc_precision);
