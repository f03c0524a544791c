#include "encoder/dsp/scan_mask.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

uint64_t nonzero_in_scan_order(const int16_t* block, const uint8_t* scan)
{
    uint64_t nonzero = 0;
    for (int n = 0; n < 64; ++n)
        nonzero |= static_cast<uint64_t>(block[scan[n]] != 0) << n;
    return nonzero;
}

namespace {

// Bit k set when block[k] is not zero.
uint64_t nonzero_in_raster_order(const int16_t* block)
{
#if defined(__SSE2__)
    // Saturating to 8 bits keeps every non-zero value non-zero.
    const __m128i zero = _mm_setzero_si128();
    uint64_t zero_bits = 0;
    for (int row = 0; row < 8; row += 2) {
        const __m128i upper = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 8 * row));
        const __m128i lower = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 8 * row + 8));
        const __m128i packed = _mm_packs_epi16(upper, lower);
        const auto rows_zero = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(packed, zero)));
        zero_bits |= uint64_t{rows_zero} << (8 * row);
    }
    return ~zero_bits;
#else
    uint64_t nonzero = 0;
    for (int k = 0; k < 64; ++k)
        nonzero |= static_cast<uint64_t>(block[k] != 0) << k;
    return nonzero;
#endif
}

}  // namespace

uint64_t nonzero_in_scan_order_fast(const int16_t* block, const ScanBits& scan_bits)
{
    const uint64_t raster = nonzero_in_raster_order(block);
    uint64_t nonzero = 0;
    for (int i = 0; i < 8; ++i)
        nonzero |= scan_bits.of_byte[static_cast<size_t>(i)][(raster >> (8 * i)) & 0xFF];
    return nonzero;
}
