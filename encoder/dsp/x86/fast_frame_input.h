// Fast colour conversion and chroma decimation, bit for bit the same as
// convert_rgb_line, convert_444_to_422 and convert_422_to_420. The colour
// conversion performs the plain version's floating-point operations in the
// same order for every pixel, several pixels at a time; the filters' integer
// sums are order-free, so eight output samples are summed side by side.
#pragma once

#include <cstdint>

struct ColourConversion;

// WIDTH RGB pixels into one line each of Y, Cb and Cr at full resolution.
// Processors without AVX2 take the plain version: with two doubles per
// register the conversion gains nothing.
void convert_rgb_line_fast(const ColourConversion& k, const uint8_t* rgb, int32_t width, uint8_t* luma, uint8_t* cb,
                           uint8_t* cr);

// Halves the width of a width x height plane (line pitch = width) into a
// plane of pitch width / 2, with the MPEG-1 or MPEG-2 chroma siting.
void convert_444_to_422_fast(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height,
                             int32_t is_mpeg1);

// Halves the height of a width x height plane (line pitch = width), each
// field within itself unless progressive_frame is set.
void convert_422_to_420_fast(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height,
                             int32_t progressive_frame);
