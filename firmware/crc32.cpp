#include "firmware/crc32.h"

#include <array>

namespace {

constexpr CrcTable CRC_TABLE = CrcBuildTable();

// A linear map of the register, held as the images of its 32 bits.
using CrcMap = std::array<uint32_t, 32>;

uint32_t Apply(const CrcMap& map, uint32_t crc)
{
    uint32_t image = 0;
    for (int bit = 0; crc != 0; ++bit, crc >>= 1)
        if (crc & 1)
            image ^= map[bit];
    return image;
}

// Entry i maps the register over 2^i zero bytes.
struct ZeroRuns {
    std::array<CrcMap, 64> maps{};

    ZeroRuns()
    {
        const uint8_t zero[1] = {0};
        for (int bit = 0; bit < 32; ++bit)
            maps[0][bit] = CrcUpdate(uint32_t{1} << bit, zero, 1);
        for (size_t i = 1; i < maps.size(); ++i)
            for (int bit = 0; bit < 32; ++bit)
                maps[i][bit] = Apply(maps[i - 1], maps[i - 1][bit]);
    }
};

}  // namespace

uint32_t CrcUpdate(uint32_t crc, const uint8_t* data, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        crc = (crc << 8) ^ CRC_TABLE[(crc >> 24) ^ data[i]];
    return crc;
}

uint32_t CrcAfterZeros(uint32_t crc, uint64_t count)
{
    static const ZeroRuns runs;
    for (size_t i = 0; count != 0; ++i, count >>= 1)
        if (count & 1)
            crc = Apply(runs.maps[i], crc);
    return crc;
}
