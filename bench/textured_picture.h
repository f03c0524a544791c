// Content for benchmarks that need motion: gradients, a grid of edges and
// fine noise, moved by whole samples.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>

// Fills a width x height plane (line pitch width) with the texture moved right
// by dx and down by dy samples; the noise comes from NOISE_SEED.
inline void textured_picture(uint8_t* plane, int32_t width, int32_t height, int32_t dx, int32_t dy,
                             uint32_t noise_seed)
{
    std::mt19937 noise(noise_seed);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const int32_t sx = x - dx;
            const int32_t sy = y - dy;
            const int32_t gradient = (sx * 3 + sy * 2) / 16;
            const int32_t grid = ((sx / 24 + sy / 18) & 1) * 60;
            const int32_t detail = ((sx * sx + sy * 7) % 23) * 2;
            const int32_t value = 30 + (gradient & 0x7F) + grid + detail + static_cast<int32_t>(noise() % 5);
            plane[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
                static_cast<uint8_t>(std::clamp(value, 0, 255));
        }
    }
}
