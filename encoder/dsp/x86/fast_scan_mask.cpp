/*
 * Marks a block's non-zero coefficients in a 64-bit raster-order mask, then ORs one table entry
 * per mask byte to get the scan-order mask.
 */
#include "encoder/dsp/x86/fast_scan_mask.h"

#if defined(__SSE2__)

#include <cstddef>

#include <emmintrin.h>

#include "encoder/dsp/scan_mask.h"

namespace {

// Bit k set when block[k] is not zero. Saturating to 8 bits keeps every
// non-zero value non-zero.
uint64_t nonzero_in_raster_order(const int16_t* block)
{
    const __m128i zero = _mm_setzero_si128();
    uint64_t zero_bits = 0;
    for (int row = 0; row < 8; row += 2) {
        const __m128i upper = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 8 * row));
        const __m128i lower = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 8 * row + 8));
        const __m128i packed = _mm_packs_epi16(upper, lower);
        const auto rows_zero = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(packed, zero)));
        // Two rows give 16 bits, so row 2 fills bits 16 to 31; widening first keeps shifts up to
        // 48 valid.
        zero_bits |= uint64_t{rows_zero} << (8 * row);
    }
    return ~zero_bits;
}

}  // namespace

uint64_t nonzero_in_scan_order_sse2(const int16_t* block, const ScanBits& scan)
{
    const uint64_t raster = nonzero_in_raster_order(block);
    uint64_t nonzero = 0;
    // Byte i covers raster row i: if block[9] is non-zero, byte 1 has bit 1 set.
    for (int i = 0; i < 8; ++i)
        nonzero |= scan.of_byte[static_cast<std::size_t>(i)][(raster >> (8 * i)) & 0xFF];
    return nonzero;
}

#endif
