/*
 * Tests each coefficient in scan order, widening the result to 64 bits before shifting it into
 * place.
 */
#include "encoder/dsp/scan_mask.h"

uint64_t nonzero_in_scan_order(const int16_t* block, const ScanBits& scan)
{
    uint64_t nonzero = 0;
    for (int n = 0; n < 64; ++n)
        nonzero |= static_cast<uint64_t>(block[scan.scan[static_cast<std::size_t>(n)]] != 0) << n;
    return nonzero;
}
