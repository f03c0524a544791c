// How close a coded picture is to its source, measured on the luma planes:
// the peak signal-to-noise ratio that the previews print, against the
// picture's exact luma.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "media/picture.h"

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

// The luma plane (width x height, stride = width) of PICTURE at exact studio
// levels with ITU-R BT.601 weights, 16 + 219/255 of the weighted sum rounded
// to the nearest: what a receiver should show, the reference of the previews'
// PSNR whichever conversion the encoder used.
std::vector<uint8_t> StudioLumaOf(const RgbPicture& picture);
