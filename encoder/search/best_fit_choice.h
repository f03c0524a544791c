// What the best-quality search chose, as its callers and the search itself
// see it.
#pragma once

#include <cstdint>
#include <vector>

// The settings the best-quality search chose for its stream.
struct BestFitChoice {
    int32_t matrix_value = 16;  // every intra weight but the DC one
    int32_t q_scale_type = 0;
    int32_t intra_vlc_format = 0;
    int32_t intra_dc_precision = 0;
    int32_t alternate_scan = 0;
    int32_t mquant = 0;            // the picture's scale: the macroblocks take it or a neighbour
    std::vector<int32_t> mquants;  // the quantiser scale of every macroblock, raster order
    int32_t finest_mquant = 0;
    int32_t coarsest_mquant = 0;
    int64_t predicted_bytes = 0;
    int64_t squared_error = 0;   // all three components, coefficient domain, chroma weighted
    double chroma_weight = 0.5;  // of a colour-difference block's error against a luma block's
};
