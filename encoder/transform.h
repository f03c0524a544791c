// Forward and inverse DCT, block addressing and the frame/field DCT decision.
#pragma once

#include <cstdint>

struct EncoderState;

// Built once per encoder run, before the first picture.
struct DctTables {
    double dct_cosine_table[8][8] = {};
    int16_t idct_saturation_table[1024] = {};  // indices -512..511, origin 512
};
