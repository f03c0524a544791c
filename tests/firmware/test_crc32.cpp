#include "firmware/crc32.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const uint8_t* bytes_of(const std::string& text)
{
    return reinterpret_cast<const uint8_t*>(text.data());
}

struct CheckValue {
    std::string text;
    uint32_t crc;
};

class CrcCheckValue : public testing::TestWithParam<CheckValue> {};

TEST_P(CrcCheckValue, BitwiseAndTableDrivenAgree)
{
    const CheckValue& c = GetParam();
    EXPECT_EQ(CrcBitwise(CRC_INITIAL, bytes_of(c.text), c.text.size()), c.crc);
    EXPECT_EQ(CrcUpdate(CRC_INITIAL, bytes_of(c.text), c.text.size()), c.crc);
}

INSTANTIATE_TEST_SUITE_P(KnownTexts, CrcCheckValue,
                         testing::Values(CheckValue{"123456789", 0x0376E6E7}, CheckValue{"abc", 0x9B73448C},
                                         CheckValue{"", 0xFFFFFFFF}));

TEST(CrcTable, HoldsTheRegisterOfEachTopByte)
{
    const CrcTable table = CrcBuildTable();
    EXPECT_EQ(table[0], 0x00000000u);
    EXPECT_EQ(table[1], 0x04C11DB7u);
    EXPECT_EQ(table[128], 0x690CE0EEu);
    EXPECT_EQ(table[255], 0xB1F740B4u);
}

TEST(CrcUpdate, FeedingInPiecesEqualsFeedingAtOnce)
{
    std::vector<uint8_t> data(3000);
    uint32_t seed = 12345;
    for (uint8_t& b : data) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<uint8_t>(seed >> 16);
    }
    const uint32_t whole = CrcUpdate(CRC_INITIAL, data.data(), data.size());
    uint32_t pieces = CRC_INITIAL;
    for (size_t at = 0; at < data.size(); at += 1024)
        pieces = CrcUpdate(pieces, data.data() + at, std::min<size_t>(1024, data.size() - at));
    EXPECT_EQ(pieces, whole);
    EXPECT_EQ(CrcBitwise(CRC_INITIAL, data.data(), data.size()), whole);
}

}  // namespace
