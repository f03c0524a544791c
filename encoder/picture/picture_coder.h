// The macroblock loop of one prepared picture: rate control, picture header
// and extension, one slice per macroblock row, each macroblock quantised,
// skipped or written with the stream's macroblock and block writers.
#pragma once

#include <cstdint>

struct EncoderState;

// Codes the prepared picture: rate control, picture header and extension, one
// slice per macroblock row. Quantises block_data in place and completes the
// mb_info records (mquant, coded_block_pattern, skipped, macroblock_type).
// SOURCE_LUMA is the luminance plane of the picture's source frame, used for
// the activity measure only.
void code_picture(EncoderState& s, const uint8_t* source_luma);
