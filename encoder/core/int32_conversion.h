// Doubles to int32_t without undefined conversions, for the counts the rate
// control and the headers derive from bit rates.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

// x truncated toward zero to an int32_t. Values beyond its range saturate and
// NaN gives 0, so absurd bit rates cannot make the conversion undefined.
inline int32_t truncate_to_int32(double x)
{
    if (std::isnan(x))
        return 0;
    if (x <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    if (x >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(x);
}

// floor(x + 0.5) as an int32_t, saturating like truncate_to_int32.
inline int32_t round_to_int32(double x)
{
    return truncate_to_int32(std::floor(x + 0.5));
}
