// Slices, macroblocks and blocks of one prepared picture.
#pragma once

#include <cstdint>

struct EncoderState;

// Previous quantised intra DC value per component (0 Y, 1 Cb, 2 Cr); reset at
// every slice start.
struct DcPredictors {
    int32_t dc_predictor[3] = {};
};
