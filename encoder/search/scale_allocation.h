// A quantiser scale for every macroblock of an intra picture, chosen by
// rate-distortion: each macroblock takes, among a few candidate scales, the
// one with the smallest squared error + LAMBDA x bits, a change of scale
// within a slice costing its quantiser_scale_code; LAMBDA is then bisected
// for the smallest error whose stream fits the room.
//
// Slices are one macroblock row each and start byte-aligned; the slice header
// carries the first macroblock's scale.
#pragma once

#include <cstdint>
#include <vector>

// Bits and squared error of every macroblock (raster order) coded at one
// quantiser scale.
struct ScaleCosts {
    int32_t mquant = 0;
    std::vector<int32_t> bits;
    std::vector<int64_t> error;
};

struct SliceLayout {
    int32_t mb_width = 0;
    int32_t mb_height = 0;
    int64_t header_bits = 0;  // everything before the first slice
};

struct ScaleAllocation {
    std::vector<int32_t> mquants;  // of every macroblock
    int64_t bits = 0;              // of the whole stream, sequence end code included
    int64_t error = 0;
};

// The stream's exact size and error with macroblock k at CANDIDATES[CHOSEN[k]].
ScaleAllocation allocation_of(const std::vector<ScaleCosts>& candidates, const std::vector<uint8_t>& chosen,
                              const SliceLayout& layout);

// The smallest-error allocation over CANDIDATES (at most 255) that fits
// BUDGET_BITS. The one with the fewest bits when none does.
ScaleAllocation allocate_scales(const std::vector<ScaleCosts>& candidates, const SliceLayout& layout,
                                int64_t budget_bits);
