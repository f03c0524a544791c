// Fast colour conversion and chroma decimation, bit for bit the same as
// convert_rgb_line, convert_444_to_422 and convert_422_to_420 and with their
// arguments. The colour conversion performs the plain version's
// floating-point operations in the same order for every pixel, several
// pixels at a time; the filters' integer sums are order-free, so eight
// output samples are summed side by side. The registry (kernel_registry.h)
// lists them with the processor level each needs.
#pragma once

#include <cstdint>

struct ColourConversion;

#if defined(__SSE2__)
// Only with AVX2: with two doubles per register the conversion gains nothing.
void convert_rgb_line_avx2(const ColourConversion& k, const uint8_t* rgb, int32_t width, uint8_t* luma, uint8_t* cb,
                           uint8_t* cr);

void convert_444_to_422_sse2(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height,
                             int32_t is_mpeg1);
void convert_422_to_420_sse2(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height,
                             int32_t progressive_frame);
#endif
