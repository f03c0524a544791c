#include "encoder/dsp/transform.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "encoder/core/encoder_state.h"
#include "encoder/dsp/x86/fast_transform.h"

namespace {

constexpr int32_t CHROMA420 = 1;
constexpr int32_t CHROMA444 = 3;

// Just under one half, so that a coefficient of exactly +0.5 rounds to 0
// and one of exactly -0.5 to -1.
constexpr double forward_dct_rounding = 0.499999;

int32_t floor_to_int(double x)
{
    const auto truncated = static_cast<int32_t>(x);
    return truncated > x ? truncated - 1 : truncated;
}

// The integer inverse DCT works in 32-bit arithmetic that wraps on
// overflow; only its right shifts look at the sign. Unsigned values carry
// the wrapping sums, shift_right gives them their signed meaning back.
using Wrapping = uint32_t;

Wrapping wrap(int32_t v)
{
    return static_cast<Wrapping>(v);
}

int32_t shift_right(Wrapping v, int n)
{
    return static_cast<int32_t>(v) >> n;
}

// The eight sums both passes end with, built from the even part (a0, a1,
// p2, p3) and the odd part (p4..p7) of one row or column.
std::array<Wrapping, 8> idct_butterfly(Wrapping a0, Wrapping a1, Wrapping p2, Wrapping p3, Wrapping p4,
                                       Wrapping p5, Wrapping p6, Wrapping p7)
{
    const Wrapping e0 = a0 + a1;
    const Wrapping e1 = a0 - a1;
    const Wrapping o1 = p4 + p6;
    const Wrapping o4 = p4 - p6;
    const Wrapping o6 = p5 + p7;
    const Wrapping o5 = p5 - p7;
    const Wrapping f0 = e0 + p3;
    const Wrapping f3 = e0 - p3;
    const Wrapping f1 = e1 + p2;
    const Wrapping f2 = e1 - p2;
    const Wrapping g1 = wrap(shift_right(181u * (o4 + o5) + 128u, 8));
    const Wrapping g2 = wrap(shift_right(181u * (o4 - o5) + 128u, 8));
    return {f0 + o1, f1 + g1, f2 + g2, f3 + o6, f3 - o6, f2 - g2, f1 - g1, f0 - o1};
}

bool higher_frequencies_zero(const int16_t* values, int step)
{
    for (int k = 1; k < 8; ++k)
        if (values[k * step] != 0)
            return false;
    return true;
}

void idct_row_pass(int16_t* row)
{
    if (higher_frequencies_zero(row, 1)) {
        const auto dc = static_cast<int16_t>(row[0] * 8);
        std::fill(row, row + 8, dc);
        return;
    }
    const Wrapping b0 = wrap(row[0]), b1 = wrap(row[1]), b2 = wrap(row[2]), b3 = wrap(row[3]);
    const Wrapping b4 = wrap(row[4]), b5 = wrap(row[5]), b6 = wrap(row[6]), b7 = wrap(row[7]);
    const std::array<Wrapping, 8> sums = idct_butterfly(
        (b0 << 11) + 128u, b4 << 11, 1108u * b2 - 2676u * b6, 2676u * b2 + 1108u * b6, 2841u * b1 + 565u * b7,
        565u * b1 - 2841u * b7, 1609u * b5 + 2408u * b3, 2408u * b5 - 1609u * b3);
    for (int k = 0; k < 8; ++k)
        row[k] = static_cast<int16_t>(shift_right(sums[k], 8));
}

// The inverse DCT's results are held to the range of a prediction error.
int16_t saturate(int32_t n)
{
    return static_cast<int16_t>(std::clamp(n, -256, 255));
}

// Product of the column pass, brought back to the row pass's scale.
Wrapping column_product(Wrapping product)
{
    return wrap(shift_right(product + 4u, 3));
}

void idct_column_pass(int16_t* column)
{
    if (higher_frequencies_zero(column, 8)) {
        const int16_t value = saturate((column[0] + 32) >> 6);
        for (int k = 0; k < 8; ++k)
            column[8 * k] = value;
        return;
    }
    const Wrapping b0 = wrap(column[0]), b1 = wrap(column[8]), b2 = wrap(column[16]), b3 = wrap(column[24]);
    const Wrapping b4 = wrap(column[32]), b5 = wrap(column[40]), b6 = wrap(column[48]), b7 = wrap(column[56]);
    const std::array<Wrapping, 8> sums = idct_butterfly(
        (b0 << 8) + 8192u, b4 << 8, column_product(1108u * b2 - 2676u * b6),
        column_product(2676u * b2 + 1108u * b6), column_product(2841u * b1 + 565u * b7),
        column_product(565u * b1 - 2841u * b7), column_product(1609u * b5 + 2408u * b3),
        column_product(2408u * b5 - 1609u * b3));
    for (int k = 0; k < 8; ++k)
        column[8 * k] = saturate(shift_right(sums[k], 14));
}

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
    const double variances = (squares0 - (sum0 * sum0) * per_pair) * (squares1 - (sum1 * sum1) * per_pair);
    if (variances <= 0.0)
        return 1;
    const double correlation = (products - (sum0 * sum1) * per_pair) / std::sqrt(variances);
    return correlation > 0.5 ? 0 : 1;
}

}  // namespace

const DctCosineTable& dct_cosine_table()
{
    return dct_basis;
}

// Each coefficient's two sums run in the fixed order x = 0..7, then
// y = 0..7; the loops are arranged so that eight independent sums advance
// together, which lets the compiler use vector instructions without
// reordering any single sum.
void forward_dct(int16_t* block)
{
    const DctCosineTable& c = dct_cosine_table();
    double columns[8][8];  // columns[x][y] = e[y][x]
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            columns[x][y] = block[8 * y + x];

    double rows[8][8];  // rows[y][u]: horizontal pass
    for (int u = 0; u < 8; ++u) {
        double sums[8] = {};
        for (int x = 0; x < 8; ++x)
            for (int y = 0; y < 8; ++y)
                sums[y] += c[u][x] * columns[x][y];
        for (int y = 0; y < 8; ++y)
            rows[y][u] = sums[y];
    }

    for (int v = 0; v < 8; ++v) {
        double sums[8] = {};
        for (int y = 0; y < 8; ++y)
            for (int u = 0; u < 8; ++u)
                sums[u] += c[v][y] * rows[y][u];
        for (int u = 0; u < 8; ++u)
            block[8 * v + u] = static_cast<int16_t>(floor_to_int(sums[u] + forward_dct_rounding));
    }
}

void inverse_dct(int16_t* block)
{
    for (int y = 0; y < 8; ++y)
        idct_row_pass(&block[8 * y]);
    for (int x = 0; x < 8; ++x)
        idct_column_pass(&block[x]);
}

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
    const int32_t x = ic + (b & 8);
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
        forward_dct_fast(block.value);
    });
}

void inverse_transform_picture(const EncoderState& s, const FrameStore& prediction, FrameStore& reconstruction,
                               std::span<const MacroblockInfo> mb_info, std::span<CoefficientBlock> block_data)
{
    for_each_block(s, mb_info, block_data, [&](CoefficientBlock& block, const BlockOrigin& o) {
        inverse_dct_fast(block.value);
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
            mb_info[k].dct_type = 0;
            continue;
        }
        const int32_t offset = 16 * (k % s.mb_width) + s.frame_width * 16 * (k / s.mb_width);
        mb_info[k].dct_type = dct_type_for_macroblock(prediction_luma + offset, source_luma + offset, s.frame_width);
    }
}
