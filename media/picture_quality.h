// How close a coded picture is to its source, measured on the luma planes:
// the peak signal-to-noise ratio (what the previews print) and the structural
// similarity index (for choosing among encodings by how they look).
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

// The mean structural similarity (Wang, Bovik, Sheikh and Simoncelli, 2004)
// of two planes of the same size: local means, variances and covariance
// under an 11 x 11 Gaussian window of sigma 1.5, with C1 = (0.01 x 255)^2 and
// C2 = (0.03 x 255)^2, averaged over every window position that lies wholly
// inside the picture. 1 for equal planes; a plane smaller than the window is
// measured as one window of its own size.
double LumaSsim(const PlaneView& a, const PlaneView& b);
