/*
 * Turns the coded levels of a whole picture back into samples. The blocks are first dequantised in
 * place, then inverse_transform_picture takes them together with s.prediction and fills the
 * reconstruction. After the first step block_data no longer holds levels, so whatever needs them
 * must read them earlier, and a second run on the same blocks would scale them twice.
 */
#include "encoder/picture/reconstruction.h"

#include <new>

#include "encoder/core/encoder_state.h"
#include "encoder/dsp/dispatch.h"
#include "encoder/picture/block_layout.h"

namespace {

void dequantise_picture_blocks(EncoderState& s)
{
    const size_t macroblocks = static_cast<size_t>(s.mb_width) * static_cast<size_t>(s.picture_mb_height);
    const size_t block_count = static_cast<size_t>(s.block_count);
    for (size_t k = 0; k < macroblocks; ++k) {
        const MacroblockInfo& mb = s.mb_info[k];
        for (size_t b = 0; b < block_count; ++b) {
            CoefficientBlock& block = s.block_data[k * block_count + b];
            if (mb.macroblock_type & MB_INTRA)
                dsp().dequantise_intra_block(block.value, block.value, s.intra_dc_precision, s.intra_matrix,
                                             mb.mquant, s.is_mpeg1);
            else
                dsp().dequantise_non_intra_block(block.value, block.value, s.non_intra_matrix, mb.mquant,
                                                 s.is_mpeg1);
        }
    }
}

}  // namespace

void reconstruct_picture(EncoderState& s, FrameStore& reconstruction)
{
    // Testing plane 0 is enough because the three planes are sized together; a store that has
    // samples is reused.
    if (reconstruction.planes[0].empty()) {
        try {
            for (int c = 0; c < 3; ++c)
                reconstruction.planes[c].resize(s.new_ref_orig.planes[c].size());
        } catch (const std::bad_alloc&) {
            encoder_fatal("malloc failed\n");
        }
    }
    dequantise_picture_blocks(s);
    inverse_transform_picture(s, s.prediction, reconstruction, s.mb_info, s.block_data);
}
