// The chroma decimation filters, shared by the plain conversion and its fast
// version so that both always filter with the same taps.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// Sample k of the result sums tap[n] times the source sample at offset[n]
// from the centre position. Taps fit 16 bits, which the fast version needs.
template <std::size_t N>
struct Filter {
    std::array<int32_t, N> offset;
    std::array<int16_t, N> tap;
};

// MPEG-2 4:2:2 chroma is sited at the even luminance samples. Its taps sum to
// 514, not 512, so a flat plane of 128 or more comes out one higher.
inline constexpr Filter<7> MPEG2_HORIZONTAL{{-5, -3, -1, 0, 1, 3, 5}, {22, -52, 159, 256, 159, -52, 22}};

// Chroma sited half-way between samples i and i + 1: MPEG-1 horizontally and
// progressive frames vertically.
inline constexpr Filter<12> HALF_WAY{{-5, -4, -3, -2, -1, 0, 1, 2, 3, 4, 5, 6},
                                     {5, 11, -21, -37, 70, 228, 228, 70, -37, -21, 11, 5}};

// Interlaced frames: each field is filtered over its own lines.
inline constexpr Filter<12> TOP_FIELD_LINES{{-10, -8, -6, -4, -2, 0, 2, 4, 6, 8, 10, 12},
                                            {8, 5, -30, -18, 113, 242, 192, 35, -38, -10, 11, 2}};
inline constexpr Filter<12> BOTTOM_FIELD_LINES{{-10, -8, -6, -4, -2, 0, 2, 4, 6, 8, 10, 12},
                                               {2, 11, -10, -38, 35, 192, 242, 113, -18, -30, 5, 8}};
