// How close a coded picture is to its source, measured on the luma planes:
// the peak signal-to-noise ratio that the previews print.
#pragma once

#include <cstddef>
#include <cstdint>

// One 8-bit plane: WIDTH x HEIGHT samples, rows STRIDE bytes apart.
struct PlaneView {
    const uint8_t* data = nullptr;
    int width = 0;
    int height = 0;
    std::ptrdiff_t stride = 0;
};

// 10 log10(255^2 / mean squared error) in dB over two planes of the same size;
// infinity when they are equal (or empty).
double LumaPsnr(const PlaneView& a, const PlaneView& b);
