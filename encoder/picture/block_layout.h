// The picture's block layout: where each 8 x 8 block of a macroblock lies in
// the frame (frame or field DCT), the choice between the two, and the
// blocks taken from the frame as prediction errors and put back into the
// reconstruction, with the transforms of the dsp layer between.
#pragma once

#include <cstdint>
#include <span>

struct EncoderState;
struct CoefficientBlock;
struct FrameStore;
struct MacroblockInfo;

// Where block b of a macroblock lies: the plane (0 Y, 1 Cb, 2 Cr), the
// offset of its first sample in that plane and its line stride.
struct BlockOrigin {
    int32_t plane;
    int32_t offset;
    int32_t stride;
};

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
