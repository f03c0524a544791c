// Forward and inverse DCT, block addressing and the frame/field DCT decision.
#pragma once

#include <cstdint>
#include <span>

struct EncoderState;
struct CoefficientBlock;
struct FrameStore;
struct MacroblockInfo;

// The forward DCT's basis, [u][x]: frequency u at sample x, scaled so that
// the transform is orthonormal.
using DctCosineTable = double[8][8];
const DctCosineTable& dct_cosine_table();

// Where block b of a macroblock lies: the plane (0 Y, 1 Cb, 2 Cr), the
// offset of its first sample in that plane and its line stride.
struct BlockOrigin {
    int32_t plane;
    int32_t offset;
    int32_t stride;
};

// The reference kernels of the transform stage. A block is 64 values in
// raster order (block[8 y + x]).

// Prediction error in, DCT coefficients out, in place.
void forward_dct(int16_t* block);

// Dequantised coefficients in, reconstructed prediction error (-256..255)
// out, in place; integer arithmetic only, bit-exact.
void inverse_dct(int16_t* block);

// block[8y + x] = src[y][x] - pred[y][x] over an 8 x 8 area; both areas use
// the same line stride.
void subtract_prediction(const uint8_t* pred, const uint8_t* src, int32_t stride, int16_t* block);

// dst[y][x] = pred[y][x] + block[8y + x], saturated to 0..255.
void add_prediction(const uint8_t* pred, uint8_t* dst, int32_t stride, const int16_t* block);

// Block b of macroblock k of the picture being coded; dct_type is the
// macroblock's (field DCT only counts in frame pictures).
BlockOrigin block_origin(const EncoderState& s, int32_t k, int32_t b, int32_t dct_type);

// Every block of every macroblock: prediction error, then forward DCT.
void transform_picture(const EncoderState& s, const FrameStore& prediction, const FrameStore& source,
                       std::span<const MacroblockInfo> mb_info, std::span<CoefficientBlock> block_data);

// Every block of every macroblock: inverse DCT, then added to the prediction
// into the reconstruction.
void inverse_transform_picture(const EncoderState& s, const FrameStore& prediction, FrameStore& reconstruction,
                               std::span<const MacroblockInfo> mb_info, std::span<CoefficientBlock> block_data);

// Sets dct_type of every macroblock of the picture from the luminance of
// the prediction and the source.
void choose_dct_type(const EncoderState& s, const uint8_t* prediction_luma, const uint8_t* source_luma,
                     std::span<MacroblockInfo> mb_info);
