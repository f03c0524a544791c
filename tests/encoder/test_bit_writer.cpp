/*
 * Checks how bit fields of 0 to 32 bits are packed, most significant bit first, into a byte
 * stream. The tests share one pattern: write fields into the fixture's state, compare the running
 * bit count, then compare the finished bytes. Bits short of a whole byte are counted but do not
 * appear among the finished bytes, so tests ending off a byte boundary pad first.
 */
#include "encoder/stream/bit_writer.h"

#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "encoder/core/encoder_state.h"

namespace {

// An encoder state whose stream starts empty.
class BitWriterTest : public testing::Test {
protected:
    void SetUp() override { reset_bit_writer(*state_); }

    // The finished bytes of the stream.
    std::vector<uint8_t> file_bytes() const { return finished_bytes(state_->bit_writer); }

    EncoderState& s() { return *state_; }

private:
    // GoogleTest builds a new fixture for every test, so no bits carry over between tests.
    std::unique_ptr<EncoderState> state_ = std::make_unique<EncoderState>();
};

using Bytes = std::vector<uint8_t>;

TEST_F(BitWriterTest, StartCodeAsOne32BitField)
{
    write_bits(s(), 0x1B3, 32);
    EXPECT_EQ(bits_written(s()), 32);
    EXPECT_EQ(file_bytes(), (Bytes{0x00, 0x00, 0x01, 0xB3}));
}

TEST_F(BitWriterTest, NegativeValueGivesItsTwosComplementBits)
{
    write_bits(s(), -1, 3);
    EXPECT_EQ(bits_written(s()), 3);
    pad_to_byte(s());
    EXPECT_EQ(file_bytes(), (Bytes{0xE0}));
}

TEST_F(BitWriterTest, BitsAboveTheFieldWidthAreDropped)
{
    write_bits(s(), 0x7F5, 4);
    write_bits(s(), 0xFFFFFF0, 4);
    EXPECT_EQ(file_bytes(), (Bytes{0x50}));
}

TEST_F(BitWriterTest, ZeroWidthFieldWritesNothing)
{
    write_bits(s(), 5, 0);
    EXPECT_EQ(bits_written(s()), 0);
    write_bits(s(), 1, 1);
    write_bits(s(), 5, 0);
    EXPECT_EQ(bits_written(s()), 1);
    // One bit is pending here, and a partial byte is not a finished one.
    EXPECT_TRUE(file_bytes().empty());
}

TEST_F(BitWriterTest, PadOnAlignedWriterWritesNothing)
{
    pad_to_byte(s());
    EXPECT_EQ(bits_written(s()), 0);
    write_bits(s(), 0xA5, 8);
    pad_to_byte(s());
    EXPECT_EQ(bits_written(s()), 8);
    EXPECT_EQ(file_bytes(), (Bytes{0xA5}));
}

TEST_F(BitWriterTest, PadAfterThreeBitsWritesFiveZeroBits)
{
    write_bits(s(), 0b101, 3);
    pad_to_byte(s());
    EXPECT_EQ(bits_written(s()), 8);
    EXPECT_EQ(file_bytes(), (Bytes{0xA0}));
}

TEST_F(BitWriterTest, ResetStartsANewStreamAndOldBitsNeverReachIt)
{
    write_bits(s(), 0xFF, 8);
    // These three bits are still pending at the reset; if they survived, they would shift the 0x12
    // written next.
    write_bits(s(), 0b111, 3);
    reset_bit_writer(s());
    EXPECT_EQ(bits_written(s()), 0);
    write_bits(s(), 0x12, 8);
    EXPECT_EQ(bits_written(s()), 8);
    EXPECT_EQ(file_bytes(), (Bytes{0x12}));
}

TEST_F(BitWriterTest, FieldsAcrossByteBoundariesMatchABitByBitModel)
{
    std::mt19937 random(7);
    std::uniform_int_distribution<int32_t> width(0, 32);
    std::vector<bool> expected_bits;
    for (int field = 0; field < 2000; ++field) {
        const int32_t n = width(random);
        // The cast makes about half the values negative, so sign bits are covered too.
        const int32_t value = static_cast<int32_t>(random());
        write_bits(s(), value, n);
        for (int32_t i = n - 1; i >= 0; --i)
            expected_bits.push_back(((static_cast<uint32_t>(value) >> i) & 1u) != 0);
        ASSERT_EQ(bits_written(s()), static_cast<int32_t>(expected_bits.size()));
    }
    pad_to_byte(s());
    // Rounds up to whole bytes with zeros, as the padding does: 13 bits become 16.
    expected_bits.resize((expected_bits.size() + 7) / 8 * 8, false);

    Bytes expected(expected_bits.size() / 8, 0);
    // Bit 10, for example, lands in byte 1 under mask 0x20.
    for (size_t i = 0; i < expected_bits.size(); ++i)
        if (expected_bits[i])
            expected[i / 8] |= static_cast<uint8_t>(0x80u >> (i % 8));
    EXPECT_EQ(file_bytes(), expected);
}

}  // namespace
