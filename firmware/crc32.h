// CRC-32/MPEG-2: polynomial 0x04C11DB7, register starting at 0xFFFFFFFF, data
// fed most significant bit first, no reflection, no final exclusive-or.
// Check value over "123456789": 0x0376E6E7.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

inline constexpr uint32_t CRC_POLYNOMIAL = 0x04C11DB7;
inline constexpr uint32_t CRC_INITIAL = 0xFFFFFFFF;

using CrcTable = std::array<uint32_t, 256>;

// The register after feeding COUNT bytes bit by bit.
constexpr uint32_t CrcBitwise(uint32_t crc, const uint8_t* data, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        crc ^= uint32_t{data[i]} << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000u) ? (crc << 1) ^ CRC_POLYNOMIAL : crc << 1;
    }
    return crc;
}

// Entry i is the register i << 24 after one zero byte.
constexpr CrcTable CrcBuildTable()
{
    CrcTable table{};
    const uint8_t zero[1] = {0};
    for (uint32_t i = 0; i < table.size(); ++i)
        table[i] = CrcBitwise(i << 24, zero, 1);
    return table;
}

// The register after feeding COUNT bytes through the table. Start a
// computation with CRC_INITIAL; the returned register is the CRC.
uint32_t CrcUpdate(uint32_t crc, const uint8_t* data, size_t count);

// The register after feeding COUNT zero bytes, in time logarithmic in COUNT.
// The register's step is linear, so for any bytes A of length n,
// CrcUpdate(c, A) == CrcAfterZeros(c, n) ^ CrcUpdate(0, A): the CRC of a range
// follows from the registers of the file's prefixes around it.
uint32_t CrcAfterZeros(uint32_t crc, uint64_t count);
