/*
 * Maps each 8 x 8 block of a macroblock to a plane, an offset and a stride, and moves samples
 * through that map. The dct_type of every record must be settled before a transform pass, because
 * block_origin reads it to place the blocks. transform_picture fills block_data with transformed
 * differences, and inverse_transform_picture later turns blocks back into samples on top of the
 * prediction. Both go through for_each_block, so they agree on the order and position of blocks.
 */
#include "encoder/picture/block_layout.h"

#include <algorithm>
#include <cmath>

#include "encoder/core/encoder_state.h"
#include "encoder/dsp/dispatch.h"

namespace {

constexpr int32_t CHROMA420 = 1;
constexpr int32_t CHROMA444 = 3;

int32_t macroblock_count(const EncoderState& s)
{
    return s.mb_width * (s.picture_height / 16);
}

// 1 / 128: one over the number of top/bottom line sample pairs of a macroblock.
constexpr double per_pair = 0.0078125;

// Frame DCT (0) when the prediction errors of the macroblock's top-field
// lines and of the bottom-field lines below them correlate by more than one
// half; field DCT (1) otherwise, and when either field is flat.
int32_t dct_type_for_macroblock(const uint8_t* prediction, const uint8_t* source, int32_t width)
{
    // 32 bits are enough: 128 differences of at most 255 give a sum of at most 32640, whose
    // square, 1065369600, is below 2^31.
    int32_t sum0 = 0, sum1 = 0, squares0 = 0, squares1 = 0, products = 0;
    for (int line = 0; line < 16; line += 2) {
        const uint8_t* top_prediction = prediction + line * width;
        const uint8_t* top_source = source + line * width;
        for (int x = 0; x < 16; ++x) {
            const int32_t d0 = top_source[x] - top_prediction[x];
            const int32_t d1 = top_source[x + width] - top_prediction[x + width];
            sum0 += d0;
            sum1 += d1;
            squares0 += d0 * d0;
            squares1 += d1 * d1;
            products += d0 * d1;
        }
    }
    // Each factor is 128 times the variance of one field's errors; the scale cancels in the
    // quotient below. 1 / 128 is exact in binary, so a flat field gives exactly 0 and the test
    // also keeps the division from a zero root.
    const double variances = (squares0 - (sum0 * sum0) * per_pair) * (squares1 - (sum1 * sum1) * per_pair);
    if (variances <= 0.0)
        return 1;
    // Equal errors in both fields give 1 and choose frame DCT; errors of opposite sign give -1 and
    // choose field DCT.
    const double correlation = (products - (sum0 * sum1) * per_pair) / std::sqrt(variances);
    return correlation > 0.5 ? 0 : 1;
}

}  // namespace

void subtract_prediction(const uint8_t* pred, const uint8_t* src, int32_t stride, int16_t* block)
{
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            block[8 * y + x] = static_cast<int16_t>(src[y * stride + x] - pred[y * stride + x]);
}

void add_prediction(const uint8_t* pred, uint8_t* dst, int32_t stride, const int16_t* block)
{
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            dst[y * stride + x] = static_cast<uint8_t>(std::clamp(pred[y * stride + x] + block[8 * y + x], 0, 255));
}

BlockOrigin block_origin(const EncoderState& s, int32_t k, int32_t b, int32_t dct_type)
{
    const int32_t i = 16 * (k % s.mb_width);
    const int32_t j = 16 * (k / s.mb_width);
    const bool field_dct = s.picture_structure == FRAME_PICTURE && dct_type == 1;
    const bool bottom_field = s.picture_structure == BOTTOM_FIELD;
    // Bit 1 of the block number means the lower half for luminance blocks 2 and 3 and also for
    // chrominance blocks 6, 7, 10 and 11.
    const int32_t lower_half = (b >> 1) & 1;

    if (b < 4) {
        const int32_t x = i + 8 * (b & 1);
        if (field_dct)
            return {0, x + s.frame_width * (j + lower_half), 2 * s.frame_width};
        const int32_t bottom = bottom_field ? s.frame_width : 0;
        return {0, x + s.luma_picture_stride * (j + 8 * lower_half) + bottom, s.luma_picture_stride};
    }

    const int32_t plane = 1 + (b & 1);
    const int32_t ic = s.chroma_format == CHROMA444 ? i : i / 2;
    const int32_t jc = s.chroma_format == CHROMA420 ? j / 2 : j;
    // b & 8 is 8 just for blocks 8 to 11, the right-hand half of a 4:4:4 macroblock.
    const int32_t x = ic + (b & 8);
    // In 4:2:0 a macroblock is a single block high in each chrominance plane, so there are no two
    // halves to separate by field and the frame layout is kept.
    if (field_dct && s.chroma_format != CHROMA420)
        return {plane, x + s.chroma_frame_width * (jc + lower_half), 2 * s.chroma_frame_width};
    const int32_t bottom = bottom_field ? s.chroma_frame_width : 0;
    return {plane, x + s.chroma_picture_stride * (jc + 8 * lower_half) + bottom, s.chroma_picture_stride};
}

namespace {

// Calls visit(block, origin) for every block of every macroblock of the
// picture: macroblocks in raster order, blocks 0..block_count - 1 in each.
template <typename Visit>
void for_each_block(const EncoderState& s, std::span<const MacroblockInfo> mb_info,
                    std::span<CoefficientBlock> block_data, Visit visit)
{
    // block_data is flat, with block_count entries per macroblock: at six blocks each, block 2 of
    // macroblock 10 is entry 62.
    const int32_t count = macroblock_count(s);
    for (int32_t k = 0; k < count; ++k)
        for (int32_t b = 0; b < s.block_count; ++b)
            visit(block_data[k * s.block_count + b], block_origin(s, k, b, mb_info[k].dct_type));
}

}  // namespace

void transform_picture(const EncoderState& s, const FrameStore& prediction, const FrameStore& source,
                       std::span<const MacroblockInfo> mb_info, std::span<CoefficientBlock> block_data)
{
    for_each_block(s, mb_info, block_data, [&](CoefficientBlock& block, const BlockOrigin& o) {
        subtract_prediction(prediction[o.plane] + o.offset, source[o.plane] + o.offset, o.stride, block.value);
        dsp().forward_dct(block.value);
    });
}

void inverse_transform_picture(const EncoderState& s, const FrameStore& prediction, FrameStore& reconstruction,
                               std::span<const MacroblockInfo> mb_info, std::span<CoefficientBlock> block_data)
{
    for_each_block(s, mb_info, block_data, [&](CoefficientBlock& block, const BlockOrigin& o) {
        // The transform works in place, so block_data holds error samples afterwards; coefficients
        // still needed must be read before this pass.
        dsp().inverse_dct(block.value);
        add_prediction(prediction[o.plane] + o.offset, reconstruction[o.plane] + o.offset, o.stride, block.value);
    });
}

void choose_dct_type(const EncoderState& s, const uint8_t* prediction_luma, const uint8_t* source_luma,
                     std::span<MacroblockInfo> mb_info)
{
    const bool frame_dct_only = s.frame_pred_frame_dct == 1 || s.picture_structure != FRAME_PICTURE;
    const int32_t count = macroblock_count(s);
    for (int32_t k = 0; k < count; ++k) {
        if (frame_dct_only) {
            // The 0 must be stored even though nothing is chosen: with frame_pred_frame_dct set no
            // dct_type bit is sent, yet block_origin would still follow an old 1 in a frame
            // picture.
            mb_info[k].dct_type = 0;
            continue;
        }
        const int32_t offset = 16 * (k % s.mb_width) + s.frame_width * 16 * (k / s.mb_width);
        mb_info[k].dct_type = dct_type_for_macroblock(prediction_luma + offset, source_luma + offset, s.frame_width);
    }
}
