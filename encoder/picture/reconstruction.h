// The picture a decoder makes of the levels just coded.
#pragma once

struct EncoderState;
struct FrameStore;

// Dequantises the levels of the picture last coded (block_data, with each
// macroblock's type and mquant in mb_info) and adds them to the prediction
// into RECONSTRUCTION, whose planes are made at the size of new_ref_orig's
// when it has none.
void reconstruct_picture(EncoderState& s, FrameStore& reconstruction);
