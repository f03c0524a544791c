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

std::vector<uint8_t> pseudo_random_bytes(size_t count)
{
    std::vector<uint8_t> data(count);
    uint32_t seed = 12345;
    for (uint8_t& b : data) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<uint8_t>(seed >> 16);
    }
    return data;
}

TEST(CrcUpdate, FeedingInPiecesEqualsFeedingAtOnce)
{
    const std::vector<uint8_t> data = pseudo_random_bytes(3000);
    const uint32_t whole = CrcUpdate(CRC_INITIAL, data.data(), data.size());
    uint32_t pieces = CRC_INITIAL;
    for (size_t at = 0; at < data.size(); at += 1024)
        pieces = CrcUpdate(pieces, data.data() + at, std::min<size_t>(1024, data.size() - at));
    EXPECT_EQ(pieces, whole);
    EXPECT_EQ(CrcBitwise(CRC_INITIAL, data.data(), data.size()), whole);
}

TEST(CrcAfterZeros, EqualsFeedingZeroBytes)
{
    const std::vector<uint8_t> zeros(300007, 0);
    for (const size_t count : {size_t{0}, size_t{1}, size_t{2}, size_t{31}, size_t{1024}, size_t{300007}})
        for (const uint32_t crc : {CRC_INITIAL, 0x00000001u, 0x80000000u, 0x0376E6E7u})
            EXPECT_EQ(CrcAfterZeros(crc, count), CrcUpdate(crc, zeros.data(), count)) << count << " " << crc;
}

// The CRC of any range of a file, from the registers (started at 0) of the
// prefixes that end where the range starts and where it ends.
TEST(CrcAfterZeros, GivesTheCrcOfARangeFromThePrefixesAroundIt)
{
    const std::vector<uint8_t> data = pseudo_random_bytes(5000);
    const auto prefix = [&](size_t end) { return CrcUpdate(0, data.data(), end); };
    const std::pair<size_t, size_t> ranges[] = {{0, 0}, {0, 5000}, {17, 18}, {1023, 2049}, {4000, 5000}, {3, 4999}};
    for (const auto& [start, end] : ranges)
        EXPECT_EQ(CrcAfterZeros(CRC_INITIAL ^ prefix(start), end - start) ^ prefix(end),
                  CrcUpdate(CRC_INITIAL, data.data() + start, end - start))
            << start << ".." << end;
}

}  // namespace
