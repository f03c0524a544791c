// Which coefficients of an 8 x 8 block are not zero, as a 64-bit mask in the
// order of a coefficient scan: bit n stands for scan position n. The coders
// visit the set bits, so that runs of zeros cost no work.
//
// The plain version looks at the coefficients in scan order, one by one. The
// fast one (x86/fast_scan_mask.h) compares the block in raster order, eight
// coefficients at a time, and moves the raster bits to their scan positions
// through a table per raster byte.
#pragma once

#include <array>
#include <cstdint>

// A coefficient scan in the two forms the kernels take: the raster index of
// every scan position, and for each byte i of a raster-order mask (the
// coefficients 8 i .. 8 i + 7) and each value of it, the same bits at their
// scan positions.
struct ScanBits {
    std::array<uint8_t, 64> scan{};
    std::array<std::array<uint64_t, 256>, 8> of_byte{};
};

// SCAN lists the raster index of every scan position.
constexpr ScanBits scan_bits_of(const uint8_t (&scan)[64])
{
    ScanBits bits;
    uint8_t position_of[64] = {};
    for (int n = 0; n < 64; ++n) {
        bits.scan[static_cast<std::size_t>(n)] = scan[n];
        position_of[scan[n]] = static_cast<uint8_t>(n);
    }
    for (int i = 0; i < 8; ++i)
        for (int value = 0; value < 256; ++value)
            for (int j = 0; j < 8; ++j)
                if (value & (1 << j))
                    bits.of_byte[i][value] |= uint64_t{1} << position_of[8 * i + j];
    return bits;
}

uint64_t nonzero_in_scan_order(const int16_t* block, const ScanBits& scan);
