// A picture as video streams carry it: 8-bit Y', Cb and Cr planes with the
// colour difference planes at half the width and half the height (4:2:0).
// The decoder of logo streams and the encoder's reconstruction both give
// pictures of this form; previews turn them into RGB.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "media/picture.h"

struct YCbCrPicture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> y;   // width * height samples, rows from the top
    std::vector<uint8_t> cb;  // ChromaWidth() * ChromaHeight() samples
    std::vector<uint8_t> cr;
    // The stream's matrix_coefficients code: which weights of R, G and B
    // make Y' (5, ITU-R BT.601, is what the logo parameter files use).
    int matrixCoefficients = MATRIX_BT601;

    static constexpr int MATRIX_BT601 = 5;

    int ChromaWidth() const { return (width + 1) / 2; }
    int ChromaHeight() const { return (height + 1) / 2; }
    // Planes of the right sizes, filled with black.
    void Allocate(int pictureWidth, int pictureHeight);
};

// The picture in R'G'B' for showing and for PNG files: studio-range Y'CbCr
// (Y' 16..235, Cb and Cr 16..240) with the picture's matrix, the colour
// difference planes interpolated to full size (sited between two lines and on
// every other column, as MPEG-2 4:2:0 places them).
RgbPicture ToRgbPicture(const YCbCrPicture& picture);
