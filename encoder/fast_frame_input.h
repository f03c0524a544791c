// Fast chroma decimation, bit for bit the same as convert_444_to_422 and
// convert_422_to_420: the filters' integer sums are order-free, so eight
// output samples are summed side by side.
#pragma once

#include <cstdint>

// Halves the width of a width x height plane (line pitch = width) into a
// plane of pitch width / 2, with the MPEG-1 or MPEG-2 chroma siting.
void convert_444_to_422_fast(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height,
                             int32_t is_mpeg1);

// Halves the height of a width x height plane (line pitch = width), each
// field within itself unless progressive_frame is set.
void convert_422_to_420_fast(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height,
                             int32_t progressive_frame);
