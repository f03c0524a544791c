// The scan mask of scan_mask.h from a raster-order comparison, eight
// coefficients at a time, and the table of each raster byte.
#pragma once

#include <cstdint>

struct ScanBits;

#if defined(__SSE2__)
uint64_t nonzero_in_scan_order_sse2(const int16_t* block, const ScanBits& scan);
#endif
