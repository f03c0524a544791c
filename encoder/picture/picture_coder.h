// Slices, macroblocks and blocks of one prepared picture, written with the
// variable-length codes of the video standard.
#pragma once

#include <cstdint>

struct EncoderState;
struct CoefficientBlock;
struct MacroblockInfo;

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

// Codes the prepared picture: rate control, picture header and extension, one
// slice per macroblock row. Quantises block_data in place and completes the
// mb_info records (mquant, coded_block_pattern, skipped, macroblock_type).
// SOURCE_LUMA is the luminance plane of the picture's source frame, used for
// the activity measure only.
void code_picture(EncoderState& s, const uint8_t* source_luma);

// The 5-bit quantiser_scale_code of MQUANT at the state's q_scale_type.
int32_t quantiser_scale_code(const EncoderState& s, int32_t mquant);

// Starts the slice of macroblock row ROW at quantiser scale MQUANT: the
// stream byte-aligned, the slice header, the DC and vector predictors reset.
void start_slice(EncoderState& s, int32_t row, int32_t mquant);

// CC is the colour component: 0 luminance, 1 Cb, 2 Cr.
void code_intra_block(EncoderState& s, const CoefficientBlock& block, int32_t cc);
void code_non_intra_block(EncoderState& s, const CoefficientBlock& block);

// Vectors of DIRECTION (0 forward, 1 backward) as differences to the
// predictors, which then take the new values.
void code_motion_vectors(EncoderState& s, const MacroblockInfo& macroblock, int32_t direction,
                         int32_t hor_f_code, int32_t vert_f_code);

// One motion vector component difference. A difference that even the modulo
// wrap cannot bring into the f_code's range is reported and clamped into it.
void write_vector_difference(EncoderState& s, int32_t delta, int32_t f_code);

// Fatal when the difference has more than 11 bits (8 in MPEG-1).
void write_dc_difference(EncoderState& s, DcSizeTable table, int32_t difference);

// First coefficient of a non-intra block, which has a short code for run 0, level +-1.
void write_first_coefficient(EncoderState& s, int32_t run, int32_t signed_level);

// TABLE_ONE selects the intra table of intra_vlc_format 1 instead of table zero.
// Pairs without a code are escape-coded; impossible ones are fatal.
void write_coefficient(EncoderState& s, int32_t run, int32_t signed_level, int32_t table_one);

void write_address_increment(EncoderState& s, int32_t n);
void write_macroblock_type(EncoderState& s, int32_t picture_coding_type, int32_t macroblock_type);
void write_motion_code(EncoderState& s, int32_t code);
void write_dual_prime_vector(EncoderState& s, int32_t value);
void write_coded_block_pattern(EncoderState& s, int32_t pattern);

// Lengths in bits of what the writers above produce, from the same code
// tables, for searches that must predict a stream's size exactly (MPEG-2).
// A coefficient with its sign bit, or its 24-bit escape form.
int32_t coefficient_bits(int32_t run, int32_t signed_level, int32_t table_one);
int32_t dc_difference_bits(DcSizeTable table, int32_t difference);
int32_t end_of_block_bits(int32_t table_one);
