/*
 * Walks a picture in 16x16 macroblocks and gives the intra ones a constant prediction of 128.
 * predict_picture hands the decisions in mb_info to form_macroblock_prediction, which passes intra
 * macroblocks on to fill_macroblock_grey. Areas are not clipped, so the planes must have room for
 * whole macroblocks.
 */
#include "encoder/prediction.h"

#include <cstdio>
#include <cstring>

namespace {

void fill_area(uint8_t* plane, int32_t stride, int32_t x, int32_t y, int32_t w, int32_t h, uint8_t value)
{
    for (int32_t line = 0; line < h; ++line)
        std::memset(plane + static_cast<ptrdiff_t>(y + line) * stride + x, value, static_cast<size_t>(w));
}

}  // namespace

void predict_picture(const EncoderState& s, const FrameStore& forward, const FrameStore& backward,
                     FrameStore& prediction, int32_t second_field, std::span<const MacroblockInfo> mb_info)
{
    // k advances with the raster walk, so mb_info needs one entry per macroblock: 45 x 36 = 1620
    // for 720 x 576.
    size_t k = 0;
    for (int32_t by = 0; by < s.picture_height; by += 16) {
        for (int32_t bx = 0; bx < s.frame_width; bx += 16, ++k) {
            const MacroblockInfo& mbi = mb_info[k];
            form_macroblock_prediction(s, forward, backward, prediction, s.frame_width, bx, by,
                                       s.picture_coding_type, s.picture_structure, mbi.macroblock_type,
                                       mbi.motion_type, second_field, mbi.motion_vectors,
                                       mbi.motion_vertical_field_select, mbi.dmvector);
        }
    }
}

void form_macroblock_prediction(const EncoderState& s, const FrameStore&, const FrameStore&,
                                FrameStore& prediction, int32_t, int32_t bx, int32_t by, int32_t, int32_t,
                                int32_t macroblock_type, int32_t, int32_t, const int32_t (&)[2][2][2],
                                const int32_t (&)[2][2], const int32_t (&)[2])
{
    if (macroblock_type & MB_INTRA) {
        fill_macroblock_grey(s, prediction, bx, by);
        return;
    }
    encoder_fatal("motion-compensated prediction is being built");
}

void fill_macroblock_grey(const EncoderState& s, FrameStore& prediction, int32_t bx, int32_t by)
{
    // A bottom field picture starts one frame line down in the plane.
    const int32_t bottom = s.picture_structure == BOTTOM_FIELD ? 1 : 0;
    fill_area(prediction[0] + bottom * s.frame_width, s.luma_picture_stride, bx, by, 16, 16, 128);

    // Chrominance position and size follow the format. For the macroblock at (32, 16), format 1
    // fills 8x8 at (16, 8), format 2 fills 8 wide by 16 high at (16, 16), and format 3 fills 16x16
    // at (32, 16).
    const int32_t cx = s.chroma_format == 3 ? bx : bx / 2;
    const int32_t cw = s.chroma_format == 3 ? 16 : 8;
    const int32_t cy = s.chroma_format == 1 ? by / 2 : by;
    const int32_t ch = s.chroma_format == 1 ? 8 : 16;
    for (int component = 1; component < 3; ++component)
        fill_area(prediction[component] + bottom * s.chroma_frame_width, s.chroma_picture_stride, cx, cy, cw, ch,
                  128);
}
