// The distance measures of motion estimation, over blocks 16 samples wide
// and h lines high: sums of absolute and of squared differences against a
// prediction at whole- or half-sample positions, forward or interpolated,
// and the variance of a macroblock. The reference kernels; reference and
// block share the line stride lx. A reference pointer addresses the
// whole-sample position; hx, hy are the half-sample flags.
#pragma once

#include <cstddef>
#include <cstdint>

// The sample x of line p (line stride lx) as predicted with the half-sample
// flags HX, HY: itself, or the rounded mean of it and its right, lower or
// three neighbours.
template <int HX, int HY>
inline int32_t half_sample_value(const uint8_t* p, ptrdiff_t lx, int32_t x)
{
    if constexpr (HX == 0 && HY == 0)
        return p[x];
    else if constexpr (HY == 0)
        return (p[x] + p[x + 1] + 1) >> 1;
    else if constexpr (HX == 0)
        return (p[x] + p[x + lx] + 1) >> 1;
    else
        return (p[x] + p[x + 1] + p[x + lx] + p[x + lx + 1] + 2) >> 2;
}

// Stops summing once a row ends at or above limit (whole-sample positions only).
int32_t block_sad(const uint8_t* reference, const uint8_t* block, int32_t lx, int32_t hx, int32_t hy, int32_t h,
                  int32_t limit);
int32_t block_sse(const uint8_t* reference, const uint8_t* block, int32_t lx, int32_t hx, int32_t hy, int32_t h);
int32_t bidirectional_sad(const uint8_t* forward_ref, const uint8_t* backward_ref, const uint8_t* block, int32_t lx,
                          int32_t hxf, int32_t hyf, int32_t hxb, int32_t hyb, int32_t h);
int32_t bidirectional_sse(const uint8_t* forward_ref, const uint8_t* backward_ref, const uint8_t* block, int32_t lx,
                          int32_t hxf, int32_t hyf, int32_t hxb, int32_t hyb, int32_t h);
// 256 times the sample variance of the 16 x 16 area.
int32_t macroblock_variance(const uint8_t* area, int32_t lx);
