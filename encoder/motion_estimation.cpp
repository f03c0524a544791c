#include "encoder/motion_estimation.h"

#include <cstdio>

namespace {

void mark_intra(MacroblockInfo& mbi)
{
    // Plain assignment replaces the whole type, so direction, pattern or quantiser bits left in
    // the record do not survive.
    mbi.macroblock_type = MB_INTRA;
}

}  // namespace

void estimate_motion(const EncoderState& s, const uint8_t* forward_orig, const uint8_t* backward_orig,
                     const uint8_t* forward_recon, const uint8_t* backward_recon, const uint8_t* current_orig,
                     const uint8_t* current_recon, int32_t sxf, int32_t syf, int32_t sxb, int32_t syb,
                     std::span<MacroblockInfo> mb_info, int32_t second_field, int32_t i_then_p)
{
    // k runs on across rows without a reset, so mb_info needs one entry for each macroblock: 45 x
    // 30 = 1350 for a 720 x 480 picture.
    size_t k = 0;
    for (int32_t j = 0; j < s.picture_height; j += 16) {
        for (int32_t i = 0; i < s.frame_width; i += 16, ++k) {
            if (s.picture_structure == FRAME_PICTURE)
                decide_frame_picture_macroblock(s, forward_orig, backward_orig, forward_recon, backward_recon,
                                                current_orig, i, j, sxf, syf, sxb, syb, mb_info[k]);
            else
                decide_field_picture_macroblock(s, forward_orig, backward_orig, forward_recon, backward_recon,
                                                current_orig, current_recon, i, j, sxf, syf, sxb, syb, mb_info[k],
                                                second_field, i_then_p);
        }
        // The flush makes the dot appear as soon as the row is finished, even if the stream has
        // been given a buffer.
        std::fputs(".", stderr);
        std::fflush(stderr);
    }
    std::fputs("\n", stderr);
}

void decide_frame_picture_macroblock(const EncoderState& s, const uint8_t*, const uint8_t*, const uint8_t*,
                                     const uint8_t*, const uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t,
                                     int32_t, MacroblockInfo& mbi)
{
    if (s.picture_coding_type != I_TYPE)
        encoder_fatal("motion estimation of P and B pictures is being built");
    mark_intra(mbi);
}

void decide_field_picture_macroblock(const EncoderState& s, const uint8_t*, const uint8_t*, const uint8_t*,
                                     const uint8_t*, const uint8_t*, const uint8_t*, int32_t, int32_t, int32_t,
                                     int32_t, int32_t, int32_t, MacroblockInfo& mbi, int32_t, int32_t)
{
    if (s.picture_coding_type != I_TYPE)
        encoder_fatal("motion estimation of P and B pictures is being built");
    mark_intra(mbi);
}
