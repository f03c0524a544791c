// Bit budgets per group, picture and macroblock, and the VBV model.
#pragma once

#include <cstdint>

#include "encoder/core/int32_conversion.h"

struct EncoderState;

// Once per stream, before the sequence header: takes the starting values of
// the parameter file, derives those it leaves at 0, and starts the VBV model
// afresh.
void rate_init_sequence(EncoderState& s);

// Before each group of pictures; np and nb count its P and B frames.
void rate_init_gop(EncoderState& s, int32_t np, int32_t nb);

// First step of coding a picture: its bit target and the macroblock activities.
void rate_init_picture(EncoderState& s, const uint8_t* source_luma);

// Spatial activity of every macroblock of the picture into mb_info.
void compute_activities(EncoderState& s, const uint8_t* source_luma);

// Variance of the 8 x 8 samples whose rows lie STRIDE apart.
double block_variance(const uint8_t* samples, int32_t stride);

// Quantiser scale for the first slice header of the picture.
int32_t rate_initial_mquant(EncoderState& s);

// Quantiser scale of macroblock k; called for every macroblock in order.
int32_t rate_macroblock_mquant(EncoderState& s, int32_t k);

// After the last macroblock: updates complexity, fullness and counts.
void rate_end_picture(EncoderState& s);

// Notes where the picture ended, rounded up to a whole byte.
void mark_end_of_picture(EncoderState& s);

// Sets rate_control.vbv_delay for the picture whose header comes next; the
// model counts the header's start code as already in the buffer, the stream
// then being BIT_COUNT bits long (bits_after_next_start_code).
void compute_vbv_delay(EncoderState& s, int32_t bit_count);
