// Blocks of levels as the stream carries them: the DC difference, the
// run-level coefficients in scan order with their variable-length codes or
// escapes, the end of block; and the lengths in bits of the same codes.
#pragma once

#include <cstdint>

struct EncoderState;
struct CoefficientBlock;

// Scan position -> raster index within an 8 x 8 block.
inline constexpr uint8_t zigzag_scan[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  //
    12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,  //
    35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,  //
    58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
};
inline constexpr uint8_t alternate_scan_order[64] = {
    0,  8,  16, 24, 1,  9,  2,  10, 17, 25, 32, 40, 48, 56, 57, 49,  //
    41, 33, 26, 18, 3,  11, 4,  12, 19, 27, 34, 42, 50, 58, 35, 43,  //
    51, 59, 20, 28, 5,  13, 6,  14, 21, 29, 36, 44, 52, 60, 37, 45,  //
    53, 61, 22, 30, 7,  15, 23, 31, 38, 46, 54, 62, 39, 47, 55, 63,
};

enum class DcSizeTable { luminance, chrominance };

// CC is the colour component: 0 luminance, 1 Cb, 2 Cr.
void code_intra_block(EncoderState& s, const CoefficientBlock& block, int32_t cc);
void code_non_intra_block(EncoderState& s, const CoefficientBlock& block);

// Fatal when the difference has more than 11 bits (8 in MPEG-1).
void write_dc_difference(EncoderState& s, DcSizeTable table, int32_t difference);

// First coefficient of a non-intra block, which has a short code for run 0, level +-1.
void write_first_coefficient(EncoderState& s, int32_t run, int32_t signed_level);

// TABLE_ONE selects the intra table of intra_vlc_format 1 instead of table zero.
// Pairs without a code are escape-coded; impossible ones are fatal.
void write_coefficient(EncoderState& s, int32_t run, int32_t signed_level, int32_t table_one);

// Lengths in bits of what the writers above produce, from the same code
// tables, for searches that must predict a stream's size exactly (MPEG-2).
// A coefficient with its sign bit, or its 24-bit escape form.
int32_t coefficient_bits(int32_t run, int32_t signed_level, int32_t table_one);
int32_t dc_difference_bits(DcSizeTable table, int32_t difference);
int32_t end_of_block_bits(int32_t table_one);
