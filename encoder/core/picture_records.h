// The records the stages of one picture share: frame stores, the decisions
// of each macroblock, coefficient blocks, motion search ranges, the
// predictors of a slice and the input's chroma scratch lines. Types only: the
// stages that fill them declare their routines in their own headers.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/large_buffer.h"

struct MotionSearchParams {
    int32_t forward_hor_f_code = 0;
    int32_t forward_vert_f_code = 0;
    int32_t forward_hor_search = 0;
    int32_t forward_vert_search = 0;
    int32_t backward_hor_f_code = 0;
    int32_t backward_vert_f_code = 0;
    int32_t backward_hor_search = 0;
    int32_t backward_vert_search = 0;
};

// Three 8-bit sample planes: [0] Y, [1] Cb, [2] Cr, line after line without
// margin, the line pitch equal to the plane width. Exchanging two stores swaps
// the planes, not the samples.
struct FrameStore {
    std::array<LargeVector<uint8_t>, 3> planes;

    uint8_t* operator[](int component) { return planes[component].data(); }
    const uint8_t* operator[](int component) const { return planes[component].data(); }
};

struct MacroblockInfo {
    int32_t macroblock_type = 0;
    int32_t motion_type = 0;
    int32_t dct_type = 0;
    int32_t mquant = 0;
    int32_t coded_block_pattern = 0;
    int32_t skipped = 0;
    int32_t motion_vectors[2][2][2] = {};        // [r][s][t]
    int32_t motion_vertical_field_select[2][2] = {};  // [r][s]
    int32_t dmvector[2] = {};
    double activity = 0.0;
};

// An 8 x 8 block in raster order: prediction error, DCT coefficients, levels,
// dequantised coefficients and reconstructed error in turn.
struct CoefficientBlock {
    int16_t value[64] = {};

    int16_t& operator[](int i) { return value[i]; }
    const int16_t& operator[](int i) const { return value[i]; }
};

// Previous quantised intra DC value per component (0 Y, 1 Cb, 2 Cr); reset at
// every slice start.
struct DcPredictors {
    int32_t dc_predictor[3] = {};
};

// Motion vector predictors indexed [r][s][t] like MacroblockInfo::motion_vectors
// (half-sample units, frame units vertically in frame pictures); reset at every
// slice start.
struct VectorPredictors {
    int32_t vector_predictor[2][2][2] = {};
};

// One line of full-resolution Cb and Cr (frame_width samples) and, for
// 4:2:0, the half-width planes between the two decimation steps. Allocated at
// first use and kept, growing when a larger frame comes.
struct ChromaScratch {
    std::vector<uint8_t> full_cb;
    std::vector<uint8_t> full_cr;
    std::vector<uint8_t> half_cb;
    std::vector<uint8_t> half_cr;
};
