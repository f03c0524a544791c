// The reference kernels of the input stage: an RGB line to Y'CbCr, and the
// chroma decimation from 4:4:4 to 4:2:2 and from 4:2:2 to 4:2:0. Fast
// variants: x86/fast_picture_conversion.h.
#pragma once

#include <cstdint>

// Weights of R, G and B in luma and the scales of the two colour differences.
struct ColourConversion {
    double kr;
    double kg;
    double kb;
    double cb_scale;
    double cr_scale;
};

// WIDTH RGB pixels into one line each of Y, Cb and Cr at full resolution.
void convert_rgb_line(const ColourConversion& k, const uint8_t* rgb, int32_t width, uint8_t* luma, uint8_t* cb,
                      uint8_t* cr);

// Halves the width of a width x height plane (line pitch = width) into a
// plane of pitch width / 2, with the MPEG-1 or MPEG-2 chroma siting.
void convert_444_to_422(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height, int32_t is_mpeg1);

// Halves the height of a width x height plane (line pitch = width), each
// field within itself unless progressive_frame is set.
void convert_422_to_420(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height,
                        int32_t progressive_frame);
