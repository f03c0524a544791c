// A decoded picture in memory: 8-bit R, G, B samples, rows from the top,
// no padding between rows. Picture readers produce it; the logo encoding
// and the previews consume it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/large_buffer.h"

struct RgbPicture {
    int width = 0;
    int height = 0;
    LargeVector<uint8_t> rgb;  // width * height * 3 bytes

    static constexpr int CHANNELS = 3;

    std::size_t RowBytes() const { return static_cast<std::size_t>(width) * CHANNELS; }
    const uint8_t* Row(int y) const { return rgb.data() + static_cast<std::size_t>(y) * RowBytes(); }
    uint8_t* Row(int y) { return rgb.data() + static_cast<std::size_t>(y) * RowBytes(); }
};

// The largest picture the readers take (for example 8000 x 5000): larger
// ones are refused before their pixels are decoded, so that a small damaged
// file cannot make the program allocate gigabytes.
inline constexpr int64_t MAX_PICTURE_PIXELS = 40'000'000;
