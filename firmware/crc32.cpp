#include "firmware/crc32.h"

namespace {

constexpr CrcTable CRC_TABLE = CrcBuildTable();

}  // namespace

uint32_t CrcUpdate(uint32_t crc, const uint8_t* data, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        crc = (crc << 8) ^ CRC_TABLE[(crc >> 24) ^ data[i]];
    return crc;
}
