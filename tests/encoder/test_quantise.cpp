/*
 * Checks quantisation and dequantisation of 64-coefficient blocks against worked values, plus the
 * tables that turn a scale code into a scale and back. A test builds a flat weight matrix, changes
 * single weights where position matters, fills a block and calls the intra or non-intra function.
 * The state supplies only is_mpeg1, which selects the level limit when quantising and, when
 * dequantising, either mismatch control on element 63 (MPEG-2) or the move of even values towards
 * zero (MPEG-1). Several calls pass one block as both source and destination, so the functions
 * must work in place.
 */
#include "encoder/dsp/quantise.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "encoder/core/encoder_state.h"

namespace {

struct Matrix {
    uint8_t value[64];
};

Matrix flat_matrix(uint8_t w)
{
    Matrix m{};
    for (uint8_t& v : m.value)
        v = w;
    return m;
}

// Indices are raster positions. Entries not listed stay zero, on which the return values and the
// parity sums in the tests depend; if an index is given twice, the later value wins.
CoefficientBlock block_with(std::initializer_list<std::pair<int, int16_t>> entries)
{
    CoefficientBlock block;
    for (const auto& [index, value] : entries)
        block[index] = value;
    return block;
}

EncoderState state_for(int32_t is_mpeg1)
{
    EncoderState s;
    s.is_mpeg1 = is_mpeg1;
    return s;
}

}  // namespace

TEST(QuantiserScaleTables, NonLinearScaleFollowsTheStandardTable)
{
    const int32_t expected[32] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  10, 12, 14, 16, 18, 20,  22,
                                  24, 28, 32, 36, 40, 44, 48, 52, 56, 64, 72, 80, 88, 96, 104, 112};
    for (int code = 0; code < 32; ++code)
        EXPECT_EQ(non_linear_quantiser_scale[code], expected[code]) << "code " << code;
}

TEST(QuantiserScaleTables, EveryScaleValueMapsToItsListedCode)
{
    struct Range {
        int32_t code, first, last;
    };
    // The ranges do not strictly follow distance: 91 goes to code 29 (scale 96) although code 28
    // (scale 88) is nearer. The table can therefore not be regenerated by a nearest-scale rule.
    const Range ranges[] = {
        {0, 0, 0},     {1, 1, 1},     {2, 2, 2},     {3, 3, 3},     {4, 4, 4},     {5, 5, 5},
        {6, 6, 6},     {7, 7, 7},     {8, 8, 9},     {9, 10, 11},   {10, 12, 13},  {11, 14, 15},
        {12, 16, 17},  {13, 18, 19},  {14, 20, 21},  {15, 22, 23},  {16, 24, 26},  {17, 27, 29},
        {18, 30, 33},  {19, 34, 37},  {20, 38, 41},  {21, 42, 45},  {22, 46, 49},  {23, 50, 53},
        {24, 54, 60},  {25, 61, 67},  {26, 68, 75},  {27, 76, 83},  {28, 84, 90},  {29, 91, 100},
        {30, 101, 107}, {31, 108, 112},
    };
    int32_t next_value = 0;
    for (const Range& range : ranges) {
        // Each range has to begin where the one before ended, so together with the final check for
        // 113 no value from 0 to 112 is left out or tested twice.
        ASSERT_EQ(range.first, next_value);
        for (int32_t value = range.first; value <= range.last; ++value)
            EXPECT_EQ(mquant_to_code[value], range.code) << "scale " << value;
        next_value = range.last + 1;
    }
    EXPECT_EQ(next_value, 113);
}

// Holds in this direction only: 9 maps to code 8, whose scale is 8, so a scale that is not in the
// table does not come back.
TEST(QuantiserScaleTables, NonLinearScalesMapBackToTheirOwnCode)
{
    for (int code = 0; code < 32; ++code)
        EXPECT_EQ(mquant_to_code[non_linear_quantiser_scale[code]], code);
}

struct DcCase {
    int32_t precision;
    int16_t coefficient;
    int16_t level;
};

class IntraDcQuantisation : public testing::TestWithParam<DcCase> {};

TEST_P(IntraDcQuantisation, RoundsHalfAwayFromZeroAtTheDcStep)
{
    const DcCase c = GetParam();
    const EncoderState s = state_for(0);
    const Matrix m = flat_matrix(16);
    CoefficientBlock block = block_with({{0, c.coefficient}});
    // The return value is 1 even where the level comes out as 0, as for coefficient 3 at precision
    // 0: an intra block counts as coded whatever its content.
    EXPECT_EQ(
        quantise_intra_block(block.value, block.value, c.precision, m.value, 2, quantiser_level_limit(s.is_mpeg1)), 1);
    EXPECT_EQ(block[0], c.level);
}

// The step is 8 >> precision, so 8, 4, 2 or 1: 4 / 8 = 0.5 rounds to 1 and 3 / 2 = 1.5 to 2, with
// negative values mirrored. 4000 at precision 3 passes through although it exceeds the AC limit of
// 2047, as the DC level is not clipped.
INSTANTIATE_TEST_SUITE_P(Precisions, IntraDcQuantisation,
                         testing::Values(DcCase{0, 4, 1}, DcCase{0, 3, 0}, DcCase{0, -4, -1},
                                         DcCase{0, -3, 0}, DcCase{0, 2040, 255},
                                         DcCase{1, 2, 1}, DcCase{1, 1, 0}, DcCase{1, -2, -1},
                                         DcCase{1, -1, 0}, DcCase{2, 1, 1}, DcCase{2, -1, -1},
                                         DcCase{2, 3, 2}, DcCase{3, 5, 5}, DcCase{3, -7, -7},
                                         DcCase{3, 4000, 4000}));

struct LevelCase {
    int32_t is_mpeg1;
    bool intra;
    uint8_t weight;
    int32_t mquant;
    int16_t coefficient;
    int16_t level;
};

class AcQuantisation : public testing::TestWithParam<LevelCase> {};

TEST_P(AcQuantisation, GivesTheExpectedLevel)
{
    const LevelCase c = GetParam();
    const EncoderState s = state_for(c.is_mpeg1);
    const Matrix m = flat_matrix(c.weight);
    const CoefficientBlock source = block_with({{0, c.coefficient}, {37, c.coefficient}});
    CoefficientBlock levels;
    if (c.intra) {
        quantise_intra_block(source.value, levels.value, 0, m.value, c.mquant, quantiser_level_limit(s.is_mpeg1));
    } else {
        quantise_non_intra_block(source.value, levels.value, m.value, c.mquant, quantiser_level_limit(s.is_mpeg1));
        EXPECT_EQ(levels[0], c.level) << "the non-intra DC is quantised like the others";
    }
    EXPECT_EQ(levels[37], c.level);
}

// The limit rows sit on both sides of the threshold. With weight and mquant 1, 127 gives (32 * 127
// + 1) / 2 = 2032 and stays, while 128 gives 2048 and is cut to 2047; in MPEG-1, 15 gives 240 and
// 16 gives 256, cut to 255.
INSTANTIATE_TEST_SUITE_P(
    Cases, AcQuantisation,
    testing::Values(
        // (3200 + 8) / 16 = 200; (200 + 3) / 8 = 25.
        LevelCase{0, true, 16, 4, 100, 25}, LevelCase{0, true, 16, 4, -100, -25},
        // Rounding offset (3·mquant + 2) >> 2: 2 for mquant 2, 47 for 62.
        LevelCase{0, true, 16, 2, 1, 1}, LevelCase{0, true, 16, 62, 39, 1},
        LevelCase{0, true, 16, 62, -38, 0},
        // 32·|x| / w rounds to nearest: (32 + 1) / 3 = 11, (160 + 4) / 9 = 18.
        LevelCase{0, true, 3, 1, 1, 6}, LevelCase{0, false, 9, 1, -5, -9},
        // Intra rounding lifts 7 to 1 where the non-intra dead zone keeps it at 0.
        LevelCase{0, true, 16, 8, 7, 1}, LevelCase{0, false, 16, 8, 7, 0},
        LevelCase{0, false, 16, 8, 8, 1}, LevelCase{0, false, 16, 8, -15, -1},
        // Level limits: 2047 in MPEG-2, 255 in MPEG-1.
        LevelCase{0, true, 1, 1, 127, 2032}, LevelCase{0, true, 1, 1, 128, 2047},
        LevelCase{0, true, 1, 1, -2000, -2047}, LevelCase{1, true, 1, 1, 16, 255},
        LevelCase{1, true, 1, 1, -2000, -255}, LevelCase{1, true, 1, 1, 15, 240},
        LevelCase{0, false, 1, 1, 200, 2047}, LevelCase{0, false, 1, 1, -100, -1600},
        LevelCase{1, false, 1, 1, 200, 255}, LevelCase{1, false, 1, 1, -200, -255}));

TEST(NonIntraQuantisation, BlockBelowTheDeadZoneHasNoLevels)
{
    const EncoderState s = state_for(0);
    const Matrix m = flat_matrix(16);
    CoefficientBlock block;
    for (int i = 0; i < 64; ++i)
        block[i] = static_cast<int16_t>(i % 2 ? 7 : -7);  // 32·7 / 16 = 14 < 2·8
    EXPECT_EQ(quantise_non_intra_block(block.value, block.value, m.value, 8, quantiser_level_limit(s.is_mpeg1)), 0);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(block[i], 0) << i;
}

TEST(NonIntraQuantisation, OneLevelAnywhereMarksTheBlockCoded)
{
    const EncoderState s = state_for(0);
    const Matrix m = flat_matrix(16);
    const CoefficientBlock block = block_with({{63, -8}});
    CoefficientBlock levels;
    EXPECT_EQ(quantise_non_intra_block(block.value, levels.value, m.value, 8, quantiser_level_limit(s.is_mpeg1)), 1);
    EXPECT_EQ(levels[63], -1);
}

TEST(IntraQuantisation, UsesTheWeightOfTheSameRasterPosition)
{
    const EncoderState s = state_for(0);
    Matrix m = flat_matrix(16);
    // Only element 9 has the heavier weight. A lookup by zigzag position would give it weight 16
    // and level 25 instead of 12.
    m.value[9] = 32;
    const CoefficientBlock source = block_with({{8, 100}, {9, 100}});
    CoefficientBlock levels;
    quantise_intra_block(source.value, levels.value, 0, m.value, 4, quantiser_level_limit(s.is_mpeg1));
    EXPECT_EQ(levels[8], 25);
    EXPECT_EQ(levels[9], 12);  // (3200 + 16) / 32 = 100; 103 / 8
}

TEST(IntraDequantisation, DcIsShiftedByThePrecisionAndNotLimited)
{
    const EncoderState s = state_for(0);
    const Matrix m = flat_matrix(16);
    const struct {
        int32_t precision;
        int16_t level;
        int16_t coefficient;
    } cases[] = {{0, 5, 40}, {1, 5, 20}, {2, 5, 10}, {3, 5, 5}, {0, 300, 2400}, {0, -300, -2400},
                 // Truncated to 16 bits: 40000 - 65536.
                 {0, 5000, -25536}};
    for (const auto& c : cases) {
        CoefficientBlock block = block_with({{0, c.level}, {1, 1}});
        dequantise_intra_block(block.value, block.value, c.precision, m.value, 1, s.is_mpeg1);
        EXPECT_EQ(block[0], c.coefficient) << c.level << " at precision " << c.precision;
    }
}

TEST(IntraDequantisation, AcTruncatesTowardZeroAndIsLimited)
{
    const EncoderState s = state_for(0);
    Matrix m = flat_matrix(16);
    // Weight 19 gives a product that does not divide evenly: -76 / 16 = -4.75 has to become -4,
    // where an arithmetic shift by 4 would give -5. Weight 255 drives elements 3 and 4 past the
    // limits, which are uneven: 2047 above, -2048 below.
    m.value[2] = 19;
    m.value[3] = 255;
    m.value[4] = 255;
    // The results sum to 1 (DC 2 at precision 3), so mismatch control stays out.
    const CoefficientBlock levels =
        block_with({{0, 2}, {1, 3}, {2, -1}, {3, 2047}, {4, -2047}, {5, -3}, {6, 1}});
    CoefficientBlock block;
    dequantise_intra_block(levels.value, block.value, 3, m.value, 4, s.is_mpeg1);
    EXPECT_EQ(block[1], 12);     // 3·16·4 / 16
    EXPECT_EQ(block[2], -4);     // −76 / 16 = −4.75
    EXPECT_EQ(block[3], 2047);
    EXPECT_EQ(block[4], -2048);
    EXPECT_EQ(block[5], -12);
    EXPECT_EQ(block[6], 4);
    EXPECT_EQ(block[63], 0);
}

struct MismatchCase {
    int16_t dc_level;
    int16_t last_level;
    int16_t last_coefficient;
};

class IntraMismatchControl : public testing::TestWithParam<MismatchCase> {};

TEST_P(IntraMismatchControl, FlipsTheLastCoefficientOnlyWhenTheSumIsEven)
{
    const MismatchCase c = GetParam();
    const EncoderState s = state_for(0);
    Matrix m = flat_matrix(16);
    m.value[63] = 255;
    CoefficientBlock block = block_with({{0, c.dc_level}, {63, c.last_level}});
    dequantise_intra_block(block.value, block.value, 3, m.value, 62, s.is_mpeg1);
    EXPECT_EQ(block[0], c.dc_level);
    EXPECT_EQ(block[63], c.last_coefficient);
}

// Parity is taken from the limited values. Level -10 gives -10 * 255 * 62 / 16 = -9881, an odd
// number, but limited to -2048 it makes the sum even, and flipping the low bit gives -2047. For
// 2047 the DC of 1 or 0 decides whether the sum is even.
INSTANTIATE_TEST_SUITE_P(Sums, IntraMismatchControl,
                         testing::Values(MismatchCase{1, 0, 0},          // odd sum: unchanged
                                         MismatchCase{2, 0, 1},          // 0 becomes 1
                                         MismatchCase{1, 10, 2046},      // 2047 becomes 2046
                                         MismatchCase{0, -10, -2047},    // −2048 becomes −2047
                                         MismatchCase{0, 10, 2047}));    // odd sum: unchanged

TEST(NonIntraDequantisation, ReconstructsWithTheHalfStepOffset)
{
    const EncoderState s = state_for(0);
    Matrix m = flat_matrix(16);
    // (2 * 2047 + 1) * 255 * 2 / 32 is about 65000, well past the limits. Elements with level 0
    // get no half-step offset, otherwise the sum worked out below would not hold.
    m.value[5] = 255;
    m.value[6] = 255;
    const CoefficientBlock levels =
        block_with({{0, 1}, {1, -1}, {2, 2}, {3, -2}, {5, 2047}, {6, -2047}});
    CoefficientBlock block;
    dequantise_non_intra_block(levels.value, block.value, m.value, 2, s.is_mpeg1);
    EXPECT_EQ(block[0], 3);      // (2 + 1)·16·2 / 32
    EXPECT_EQ(block[1], -3);
    EXPECT_EQ(block[2], 5);      // 5·32 / 32
    EXPECT_EQ(block[3], -5);
    EXPECT_EQ(block[5], 2047);
    EXPECT_EQ(block[6], -2048);
    // Sum 3 − 3 + 5 − 5 + 2047 − 2048 = −1 is odd: element 63 stays 0.
    EXPECT_EQ(block[63], 0);
}

TEST(NonIntraDequantisation, AllZeroBlockGetsMismatchBitInTheLastCoefficient)
{
    const EncoderState s = state_for(0);
    const Matrix m = flat_matrix(16);
    CoefficientBlock block;
    // Zero is an even sum, so an empty block does not come back empty; element 63 alone becomes 1.
    dequantise_non_intra_block(block.value, block.value, m.value, 8, s.is_mpeg1);
    for (int i = 0; i < 63; ++i)
        EXPECT_EQ(block[i], 0) << i;
    EXPECT_EQ(block[63], 1);
}

TEST(Mpeg1Dequantisation, EvenResultsMoveOneStepTowardZero)
{
    const EncoderState s = state_for(1);
    const Matrix m = flat_matrix(16);
    // Intra: 3·16·16 / 16 = 48; non-intra: (2 + 1)·16·32 / 32 = 48.
    CoefficientBlock intra = block_with({{0, 6}, {1, 3}, {2, -3}, {3, 1}});
    dequantise_intra_block(intra.value, intra.value, 0, m.value, 16, s.is_mpeg1);
    EXPECT_EQ(intra[0], 48) << "the intra DC keeps its even value";
    EXPECT_EQ(intra[1], 47);
    EXPECT_EQ(intra[2], -47);
    EXPECT_EQ(intra[3], 15);
    EXPECT_EQ(intra[63], 0) << "no mismatch control in MPEG-1";

    // Zero is even as well, yet it stays zero in elements 0 and 63; only nonzero even results are
    // moved.
    CoefficientBlock non_intra = block_with({{1, 1}, {2, -1}});
    dequantise_non_intra_block(non_intra.value, non_intra.value, m.value, 32, s.is_mpeg1);
    EXPECT_EQ(non_intra[0], 0);
    EXPECT_EQ(non_intra[1], 47);
    EXPECT_EQ(non_intra[2], -47);
    EXPECT_EQ(non_intra[63], 0);
}

TEST(Mpeg1Dequantisation, OddificationComesBeforeTheLimit)
{
    const EncoderState s = state_for(1);
    const Matrix m = flat_matrix(255);
    CoefficientBlock block = block_with({{1, 255}, {2, -255}});
    // (2 * 255 + 1) * 255 * 62 / 32 = 252465, far past the limit. The negative side decides the
    // test: -2048 is even, and moving it after limiting would leave -2047, while 2047 is odd and
    // comes out the same in either order.
    dequantise_non_intra_block(block.value, block.value, m.value, 62, s.is_mpeg1);
    EXPECT_EQ(block[1], 2047);
    EXPECT_EQ(block[2], -2048);
}

TEST(Quantisation, RoundTripStaysWithinHalfAStep)
{
    const EncoderState s = state_for(0);
    const Matrix m = flat_matrix(16);
    CoefficientBlock block;
    for (int i = 1; i < 64; ++i)
        block[i] = static_cast<int16_t>((i * 37) % 400 - 200);
    CoefficientBlock levels;
    quantise_intra_block(block.value, levels.value, 0, m.value, 4, quantiser_level_limit(s.is_mpeg1));
    CoefficientBlock back;
    dequantise_intra_block(levels.value, back.value, 0, m.value, 4, s.is_mpeg1);
    // The reconstruction step is w·mquant / 16 = 4 and the rounding offset
    // falls just past half a step; mismatch control may move the last by one.
    for (int i = 1; i < 63; ++i)
        EXPECT_LE(std::abs(back[i] - block[i]), 2) << i;
    // Every reconstructed value is a multiple of 4, which makes the sum even, so element 63 does
    // get its low bit flipped and needs the wider bound of 2 + 1.
    EXPECT_LE(std::abs(back[63] - block[63]), 3);
}
