// The slice and macroblock layers' fields as the stream carries them: the
// slice header, address increments, macroblock types, quantiser scale codes,
// motion vectors and coded block patterns, with their variable-length codes.
#pragma once

#include <cstdint>

struct EncoderState;
struct MacroblockInfo;

// The predictors a slice starts from (and some macroblocks reset).
void reset_dc_predictors(EncoderState& s);
void reset_vector_predictors(EncoderState& s);

// The 5-bit quantiser_scale_code of MQUANT at the state's q_scale_type.
int32_t quantiser_scale_code(const EncoderState& s, int32_t mquant);

// Starts the slice of macroblock row ROW at quantiser scale MQUANT: the
// stream byte-aligned, the slice header, the DC and vector predictors reset.
void start_slice(EncoderState& s, int32_t row, int32_t mquant);

// Vectors of DIRECTION (0 forward, 1 backward) as differences to the
// predictors, which then take the new values.
void code_motion_vectors(EncoderState& s, const MacroblockInfo& macroblock, int32_t direction,
                         int32_t hor_f_code, int32_t vert_f_code);

// One motion vector component difference. A difference that even the modulo
// wrap cannot bring into the f_code's range is reported and clamped into it.
void write_vector_difference(EncoderState& s, int32_t delta, int32_t f_code);

void write_address_increment(EncoderState& s, int32_t n);
void write_macroblock_type(EncoderState& s, int32_t picture_coding_type, int32_t macroblock_type);
void write_motion_code(EncoderState& s, int32_t code);
void write_dual_prime_vector(EncoderState& s, int32_t value);
void write_coded_block_pattern(EncoderState& s, int32_t pattern);
