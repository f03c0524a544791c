/*
 * Measures in plain scalar code how far a block lies from its prediction. The forward entry points
 * turn the run-time half-sample flags into template arguments, so their row loops test no flags.
 * The interpolated ones share one loop that takes the flags as pointer offsets and the error
 * measure as a callable. Nothing is kept between calls.
 */
#include "encoder/dsp/block_distance.h"

#include <cstdlib>

namespace {

// Distance sums over 16-sample rows, one loop per pair of half-sample flags.

template <int HX, int HY>
int32_t sad_rows(const uint8_t* ref, const uint8_t* block, ptrdiff_t lx, int32_t h, int32_t limit)
{
    int32_t sum = 0;
    for (int32_t y = 0; y < h; ++y, ref += lx, block += lx) {
        int32_t row = 0;
        for (int32_t x = 0; x < 16; ++x)
            row += std::abs(half_sample_value<HX, HY>(ref, lx, x) - block[x]);
        sum += row;
        // Only the whole-sample search stops early.
        if constexpr (HX == 0 && HY == 0) {
            // The test follows a whole row, so an early result is a partial sum at or above limit:
            // with limit 100 and rows of 60 it is 120 after two rows.
            if (sum >= limit)
                return sum;
        }
    }
    return sum;
}

template <int HX, int HY>
int32_t sse_rows(const uint8_t* ref, const uint8_t* block, ptrdiff_t lx, int32_t h)
{
    int32_t sum = 0;
    for (int32_t y = 0; y < h; ++y, ref += lx, block += lx) {
        for (int32_t x = 0; x < 16; ++x) {
            const int32_t d = half_sample_value<HX, HY>(ref, lx, x) - block[x];
            sum += d * d;
        }
    }
    return sum;
}

// One direction's contribution to an interpolated prediction, in the
// four-sample form that covers every pair of half-sample flags.
inline int32_t four_sample(const uint8_t* p, ptrdiff_t hx, ptrdiff_t down, int32_t x)
{
    // Unset flags make the neighbours coincide, which still rounds like the shorter forms: samples
    // 3 and 4 with only hx set give (3 + 4 + 3 + 4 + 2) >> 2 = 4, as (3 + 4 + 1) >> 1 does.
    return (p[x] + p[x + hx] + p[x + down] + p[x + down + hx] + 2) >> 2;
}

template <typename Accumulate>
int32_t bidirectional_sum(const uint8_t* forward_ref, const uint8_t* backward_ref, const uint8_t* block,
                          ptrdiff_t lx, int32_t hxf, int32_t hyf, int32_t hxb, int32_t hyb, int32_t h,
                          Accumulate accumulate)
{
    // Any nonzero vertical flag selects the next line, but hxf and hxb are added to the sample
    // index as they are, so they must be 0 or 1.
    const ptrdiff_t down_f = hyf ? lx : 0;
    const ptrdiff_t down_b = hyb ? lx : 0;
    int32_t sum = 0;
    for (int32_t y = 0; y < h; ++y, forward_ref += lx, backward_ref += lx, block += lx) {
        for (int32_t x = 0; x < 16; ++x) {
            const int32_t f = four_sample(forward_ref, hxf, down_f, x);
            const int32_t b = four_sample(backward_ref, hxb, down_b, x);
            sum += accumulate(((f + b + 1) >> 1) - block[x]);
        }
    }
    return sum;
}

}  // namespace

int32_t block_sad(const uint8_t* reference, const uint8_t* block, int32_t lx, int32_t hx,
                  int32_t hy, int32_t h, int32_t limit)
{
    // Both flags are tested first, because either single test below would also accept this case
    // and lose one direction of the interpolation.
    if (hx && hy)
        return sad_rows<1, 1>(reference, block, lx, h, limit);
    if (hx)
        return sad_rows<1, 0>(reference, block, lx, h, limit);
    if (hy)
        return sad_rows<0, 1>(reference, block, lx, h, limit);
    return sad_rows<0, 0>(reference, block, lx, h, limit);
}

int32_t block_sse(const uint8_t* reference, const uint8_t* block, int32_t lx, int32_t hx,
                  int32_t hy, int32_t h)
{
    if (hx && hy)
        return sse_rows<1, 1>(reference, block, lx, h);
    if (hx)
        return sse_rows<1, 0>(reference, block, lx, h);
    if (hy)
        return sse_rows<0, 1>(reference, block, lx, h);
    return sse_rows<0, 0>(reference, block, lx, h);
}

int32_t bidirectional_sad(const uint8_t* forward_ref, const uint8_t* backward_ref,
                          const uint8_t* block, int32_t lx, int32_t hxf, int32_t hyf, int32_t hxb, int32_t hyb,
                          int32_t h)
{
    return bidirectional_sum(forward_ref, backward_ref, block, lx, hxf, hyf, hxb, hyb, h,
                             [](int32_t d) { return std::abs(d); });
}

int32_t bidirectional_sse(const uint8_t* forward_ref, const uint8_t* backward_ref,
                          const uint8_t* block, int32_t lx, int32_t hxf, int32_t hyf, int32_t hxb, int32_t hyb,
                          int32_t h)
{
    return bidirectional_sum(forward_ref, backward_ref, block, lx, hxf, hyf, hxb, hyb, h,
                             [](int32_t d) { return d * d; });
}

int32_t macroblock_variance(const uint8_t* area, int32_t lx)
{
    int32_t sum = 0;
    int32_t sum_of_squares = 0;
    for (int32_t y = 0; y < 16; ++y, area += lx) {
        for (int32_t x = 0; x < 16; ++x) {
            sum += area[x];
            sum_of_squares += area[x] * area[x];
        }
    }
    // The sum reaches 256 * 255 = 65280, whose square 4261478400 overflows int32_t but fits
    // uint32_t. The shift divides by the 256 samples and leaves at most 16646400, so the cast back
    // is exact.
    const uint32_t square = static_cast<uint32_t>(sum) * static_cast<uint32_t>(sum);
    return sum_of_squares - static_cast<int32_t>(square >> 8);
}
