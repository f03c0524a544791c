/*
 * Tests motion search from its smallest parts up to whole pictures. Planes filled by formulas or
 * seeded noise have a known best match, so the expected vector, type or distance can be worked out
 * by hand or by a plain exhaustive walk. Distance measures come first, then the spiral search, the
 * decision for one macroblock, and the loop over a picture, whose vectors are fed to the
 * prediction code and compared with the picture. Search results are absolute half-sample
 * positions, while stored vectors are relative to the macroblock. Helpers build encoder states and
 * fill records with marks that reveal unwritten fields.
 */
#include "encoder/motion/motion_estimation.h"

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "encoder/picture/prediction.h"
#include "tests/support/encoder_runs.h"
#include "tests/support/encoder_geometry.h"

namespace {

using Plane = LargeVector<uint8_t>;

void run_estimate_motion(EncoderState& s, int32_t sxf, int32_t syf, int32_t sxb, int32_t syb,
                         int32_t second_field = 0, int32_t i_then_p = 0)
{
    estimate_motion(s, s.old_ref_orig[0], s.new_ref_orig[0], s.old_ref_recon[0], s.new_ref_recon[0],
                    s.new_ref_orig[0], s.new_ref_recon[0], sxf, syf, sxb, syb, s.mb_info, second_field, i_then_p);
}

// Puts recognisable values into a few fields before a decision runs. An entry that still reads 7
// or -1 afterwards was left alone, which is how the tests tell an unwritten entry from one written
// as zero.
MacroblockInfo marked_record()
{
    MacroblockInfo mbi;
    mbi.macroblock_type = 6;
    mbi.motion_type = 3;
    mbi.motion_vectors[1][1][0] = 7;
    mbi.motion_vertical_field_select[1][0] = 1;
    mbi.dmvector[1] = -1;
    return mbi;
}

// Compares with a second marked record instead of literals, so the marks are stated in one place.
void expect_only_type_changed(const MacroblockInfo& mbi, int32_t macroblock_type)
{
    const MacroblockInfo before = marked_record();
    EXPECT_EQ(mbi.macroblock_type, macroblock_type);
    EXPECT_EQ(mbi.motion_type, before.motion_type);
    EXPECT_EQ(mbi.motion_vectors[1][1][0], before.motion_vectors[1][1][0]);
    EXPECT_EQ(mbi.motion_vertical_field_select[1][0], before.motion_vertical_field_select[1][0]);
    EXPECT_EQ(mbi.dmvector[1], before.dmvector[1]);
}

// Visits samples in raster order and calls value(x, y) just before storing, so the function may
// read the old content of that same sample from the plane being filled. The cast keeps the low 8
// bits: a sum of 379 is stored as 123. width must be the plane's line pitch, otherwise x and y are
// derived wrongly.
template <typename Value>
void fill(Plane& plane, int32_t width, Value value)
{
    for (size_t n = 0; n < plane.size(); ++n) {
        const int32_t x = static_cast<int32_t>(n % static_cast<size_t>(width));
        const int32_t y = static_cast<int32_t>(n / static_cast<size_t>(width));
        plane[n] = static_cast<uint8_t>(value(x, y));
    }
}

// The 16 x h block of a plane at (x, y), as a block with its own stride.
Plane copy_block(const Plane& plane, int32_t width, int32_t x, int32_t y, int32_t h = 16)
{
    Plane block(static_cast<size_t>(16 * h));
    for (int32_t line = 0; line < h; ++line)
        for (int32_t column = 0; column < 16; ++column)
            block[static_cast<size_t>(line * 16 + column)] =
                plane[static_cast<size_t>((y + line) * width + x + column)];
    return block;
}

// Whole-sample coordinates of a block's top-left corner. std::is_permutation needs the equality in
// the ring tests.
struct Position {
    int32_t x;
    int32_t y;
    bool operator==(const Position&) const = default;
};

// An aggregate, so that a test names just the fields it changes with designated initializers.
// These must follow the declaration order, so moving a member here can break the callers.
struct PictureSetup {
    EncoderGeometry geometry;
    int32_t picture_coding_type = P_TYPE;
    int32_t picture_structure = FRAME_PICTURE;
    int32_t frame_pred_frame_dct = 1;
    int32_t M = 1;
    int32_t top_field_first = 1;
};

// A state with zeroed stores and the per-picture values of one picture.
EncoderState picture_state(const PictureSetup& p)
{
    EncoderState s;
    set_up_encoder_geometry(s, p.geometry);
    s.picture_coding_type = p.picture_coding_type;
    s.picture_structure = p.picture_structure;
    s.frame_pred_frame_dct = p.frame_pred_frame_dct;
    s.M = p.M;
    s.top_field_first = p.top_field_first;
    return s;
}

}  // namespace

// ---------------------------------------------------------------------------
// Distance measures

TEST(DistanceMeasures, BlockSadStopsAfterTheRowThatReachesTheLimitOnlyForWholeSamples)
{
    EncoderState s;
    // Zeros against ones cost 16 per line. The 17th line gives the half-sample forms something to
    // read beyond the last sample of the block.
    const Plane reference(16 * 17, 0);
    const Plane block(16 * 16, 1);
    // With limit 40 the running sum goes 16, 32, 48 and stops after the third line. Limit 32 is
    // met exactly after two lines, so reaching the limit is enough. 65536 lies above the largest
    // 16 x 16 sum, 255 * 256 = 65280, and therefore lets the whole block be measured.
    EXPECT_EQ(block_sad(reference.data(), block.data(), 16, 0, 0, 16, 40), 48);
    EXPECT_EQ(block_sad(reference.data(), block.data(), 16, 0, 0, 16, 32), 32);
    EXPECT_EQ(block_sad(reference.data(), block.data(), 16, 0, 0, 16, 65536), 256);
    // With a half-sample flag set the limit has no effect: 16 lines give 256 despite limit 40, and
    // 8 lines give 128 despite limit 1.
    EXPECT_EQ(block_sad(reference.data(), block.data(), 16, 1, 0, 16, 40), 256);
    EXPECT_EQ(block_sad(reference.data(), block.data(), 16, 0, 1, 8, 1), 128);
}

struct HalfSampleCase {
    int32_t hx;
    int32_t hy;
    int32_t sad;  // of the first line against zeros
    int32_t sse;
};

class HalfSampleMeasures : public testing::TestWithParam<HalfSampleCase> {};

// Reference x + 2y: every horizontal and vertical pair sums to an odd value,
// so the rounding of each form shows.
TEST_P(HalfSampleMeasures, RoundEachFormUpwards)
{
    const HalfSampleCase c = GetParam();
    EncoderState s;
    // One column and one line more than the 16 x 1 block, because the half-sample forms read x + 1
    // and y + 1.
    Plane reference(17 * 2);
    fill(reference, 17, [](int32_t x, int32_t y) { return x + 2 * y; });
    const Plane zeros(17 * 2, 0);
    EXPECT_EQ(block_sad(reference.data(), zeros.data(), 17, c.hx, c.hy, 1, 65536), c.sad);
    EXPECT_EQ(block_sse(reference.data(), zeros.data(), 17, c.hx, c.hy, 1), c.sse);
    // The four-sample form of the interpolated measures gives the same value.
    EXPECT_EQ(bidirectional_sad(reference.data(), reference.data(), zeros.data(), 17, c.hx, c.hy, c.hx, c.hy, 1),
              c.sad);
    EXPECT_EQ(bidirectional_sse(reference.data(), reference.data(), zeros.data(), 17, c.hx, c.hy, c.hx, c.hy, 1),
              c.sse);
}

// Sums over x = 0..15 of x, x + 1, x + 1, x + 2 and of their squares.
INSTANTIATE_TEST_SUITE_P(AllFlagPairs, HalfSampleMeasures,
                         testing::Values(HalfSampleCase{0, 0, 120, 1240}, HalfSampleCase{1, 0, 136, 1496},
                                         HalfSampleCase{0, 1, 136, 1496}, HalfSampleCase{1, 1, 152, 1784}));

TEST(DistanceMeasures, BidirectionalMeasuresAverageTheTwoPredictionsRoundingUp)
{
    EncoderState s;
    // (10 + 13 + 1) >> 1 = 12 per sample, where truncation would give 11. The squared measure
    // covers 8 lines, hence 144 * 128.
    const Plane forward(16 * 16, 10);
    const Plane backward(16 * 16, 13);
    const Plane block(16 * 16, 0);
    EXPECT_EQ(bidirectional_sad(forward.data(), backward.data(), block.data(), 16, 0, 0, 0, 0, 16), 12 * 256);
    EXPECT_EQ(bidirectional_sse(forward.data(), backward.data(), block.data(), 16, 0, 0, 0, 0, 8), 144 * 128);
}

TEST(DistanceMeasures, MacroblockVarianceIs256TimesTheVarianceWithAnUnsignedSquare)
{
    EncoderState s;
    // The result is the sum of squares minus S * S / 256. For a flat 255 both parts are 16646400
    // and cancel, provided the square is formed in unsigned arithmetic.
    Plane area(16 * 16, 255);
    EXPECT_EQ(macroblock_variance(area.data(), 16), 0);  // S * S = 4261478400 does not fit in int32
    // Half the samples are 0 and half are 2: the squares add up to 512 and S = 256, so 512 - 65536
    // / 256 = 256, which is 256 times a variance of 1.
    fill(area, 16, [](int32_t x, int32_t y) { return ((x + y) & 1) * 2; });
    EXPECT_EQ(macroblock_variance(area.data(), 16), 256);
    // The squares add up to 128 * 65025 = 8323200. S = 32640, and its square divided by 256 is
    // 4161600.
    fill(area, 16, [](int32_t, int32_t y) { return y < 8 ? 0 : 255; });
    EXPECT_EQ(macroblock_variance(area.data(), 16), 8323200 - 4161600);
}

// ---------------------------------------------------------------------------
// Spiral search

namespace {

// g(v): no two lines (or columns) of 16 agree, neighbours differ by at least 3.
int32_t profile(int32_t v)
{
    // The result is at most 150 + 3 = 153, so the 60 or 80 that the tests add on top still fits in
    // a byte and no two values are merged by wrapping.
    return (v * 37) % 151 + 3 * (v & 1);
}

// One search window of sx by sy around (16, 16). With rows set, the alternating 60 runs along x
// and matches repeat every 2 columns on one line; otherwise they repeat every 2 lines in one
// column. others has to list the remaining exact matches, because the test checks the full set.
struct RingCase {
    const char* name;
    bool rows;  // stripes along rows (g of y) or along columns (g of x)
    int32_t sx;
    int32_t sy;
    Position expected;
    std::vector<Position> others;  // further exact matches in the window, visited later
};

class SpiralRingOrder : public testing::TestWithParam<RingCase> {};

}  // namespace

// Stripes with period 2 across them give a few exact matches in the window,
// all on the same ring; the one visited first must win.
TEST_P(SpiralRingOrder, FirstExactMatchOnTheRingWins)
{
    const RingCase c = GetParam();
    EncoderState s;
    Plane reference(48 * 48);
    if (c.rows)
        fill(reference, 48, [](int32_t x, int32_t y) { return profile(y) + 60 * (x & 1); });
    else
        fill(reference, 48, [](int32_t x, int32_t y) { return profile(x) + 60 * (y & 1); });
    Plane block = copy_block(reference, 48, c.expected.x, c.expected.y);
    // Re-stride the block to the reference's line pitch.
    Plane strided(48 * 16, 0);
    // The measure takes a single line pitch for both operands, so the block has to use 48 as well.
    for (int32_t line = 0; line < 16; ++line)
        std::copy_n(block.begin() + line * 16, 16, strided.begin() + line * 48);

    // Exhaustive scan of the window. The largest position is 19 and 19 + 16 = 35 < 48, so no
    // clipping is needed. Checking the set of matches first keeps an error in the case table from
    // being taken for an error in the search order.
    std::vector<Position> exact;
    for (int32_t y = 16 - c.sy; y <= 16 + c.sy; ++y)
        for (int32_t x = 16 - c.sx; x <= 16 + c.sx; ++x)
            if (block_sad(reference.data() + y * 48 + x, strided.data(), 48, 0, 0, 16, 65536) == 0)
                exact.push_back({x, y});
    std::vector<Position> expected_matches = c.others;
    expected_matches.push_back(c.expected);
    ASSERT_TRUE(std::is_permutation(exact.begin(), exact.end(), expected_matches.begin(), expected_matches.end()));

    // The same plane is passed twice: as the source for the whole-sample stage and as the
    // reconstruction for the half-sample refinement.
    const MotionCandidate found =
        spiral_search(reference.data(), reference.data(), strided.data(), 48, 16, 16, c.sx, c.sy, 16, 48, 48);
    // Results are in half samples, hence the factor 2. A distance of 0 cannot be improved, so the
    // refinement has to keep the whole-sample position.
    EXPECT_EQ(found.x, 2 * c.expected.x) << c.name;
    EXPECT_EQ(found.y, 2 * c.expected.y) << c.name;
    EXPECT_EQ(found.distance, 0);
}

// Macroblock at (16, 16); ring 3 is clipped by the narrower range so that
// its corners lie outside the window.
INSTANTIATE_TEST_SUITE_P(
    Rings, SpiralRingOrder,
    testing::Values(RingCase{"top edge left to right", true, 1, 3, {15, 13}, {{17, 13}}},
                    RingCase{"right edge downwards", false, 3, 1, {19, 15}, {{19, 17}}},
                    RingCase{"bottom edge right to left", true, 1, 3, {17, 19}, {{15, 19}}},
                    RingCase{"left edge upwards", false, 3, 1, {13, 17}, {{13, 15}}},
                    RingCase{"top left corner first", true, 3, 3, {13, 13}, {{15, 13}, {17, 13}, {19, 13}}}),
    [](const testing::TestParamInfo<RingCase>& info) { return "case" + std::to_string(info.index); });

TEST(SpiralSearch, InnerRingsAreVisitedBeforeOuterOnes)
{
    EncoderState s;
    // Period 3 along rows: exact matches on line 15 at x = 13, 16, 19 (rings 3, 1, 3).
    Plane reference(48 * 48);
    // Seen from (16, 16), the match at (16, 15) lies on ring 1, while (13, 15) and (19, 15) lie on
    // ring 3. A raster scan would meet x = 13 first, so the expected 32, 30 depends on the ring
    // order.
    fill(reference, 48, [](int32_t x, int32_t y) { return profile(y) + 40 * (x % 3); });
    Plane block(48 * 16, 0);
    for (int32_t line = 0; line < 16; ++line)
        std::copy_n(reference.begin() + (15 + line) * 48 + 13, 16, block.begin() + line * 48);
    const MotionCandidate found =
        spiral_search(reference.data(), reference.data(), block.data(), 48, 16, 16, 3, 1, 16, 48, 48);
    EXPECT_EQ(found.x, 32);
    EXPECT_EQ(found.y, 30);
}

TEST(SpiralSearch, EdgesOfARingComeInClockwiseOrder)
{
    // Two pasted copies of the block on ring 8, 16 samples apart; noise elsewhere.
    const std::array<std::array<Position, 2>, 3> pairs = {{
        {{{16, 8}, {16, 24}}},  // top edge before bottom edge
        {{{24, 16}, {8, 16}}},  // right edge before left edge
        {{{24, 10}, {8, 10}}},  // right edge before left edge, even higher up
    }};
    for (const auto& pair : pairs) {
        EncoderState s;
        Plane reference(48 * 48);
        fill_with_noise(reference, 7);
        Plane block(48 * 16);
        fill_with_noise(block, 8);
        // The two copies are exactly 16 apart in one direction, so they touch without overwriting
        // each other and both stay exact matches. The first entry of a pair is the one the search
        // must return.
        for (const Position& p : pair)
            for (int32_t line = 0; line < 16; ++line)
                std::copy_n(block.begin() + line * 48, 16, reference.begin() + (p.y + line) * 48 + p.x);
        const MotionCandidate found =
            spiral_search(reference.data(), reference.data(), block.data(), 48, 16, 16, 8, 8, 16, 48, 48);
        EXPECT_EQ(found.x, 2 * pair[0].x);
        EXPECT_EQ(found.y, 2 * pair[0].y);
        EXPECT_EQ(found.distance, 0);
    }
}

TEST(SpiralSearch, RangeZeroTriesOnlyTheZeroVectorAndItsHalfSampleNeighboursOnTheReconstruction)
{
    EncoderState s;
    Plane source(48 * 48);
    // Source and reconstruction hold different noise, so the result shows which plane each stage
    // has read.
    fill_with_noise(source, 1);
    Plane recon(48 * 48);
    fill_with_noise(recon, 2);
    // A perfect match one sample to the right is out of reach with range 0.
    Plane block(48 * 16, 0);
    for (int32_t line = 0; line < 16; ++line)
        std::copy_n(source.begin() + (16 + line) * 48 + 17, 16, block.begin() + line * 48);

    // Plain search over the nine half-sample positions around (16, 16), which are 31 to 33 in half
    // units: 31 >> 1 = 15 with flag 1 means 15.5. The start value exceeds the largest possible
    // sum, so the first position is accepted, and the strict comparison keeps the first of equal
    // distances.
    MotionCandidate best{0, 0, 65536};
    for (int32_t y = 31; y <= 33; ++y) {
        for (int32_t x = 31; x <= 33; ++x) {
            const int32_t d =
                block_sad(recon.data() + (y >> 1) * 48 + (x >> 1), block.data(), 48, x & 1, y & 1, 16, 65536);
            if (d < best.distance)
                best = {x, y, d};
        }
    }
    // Range 0 leaves the whole-sample stage at the zero vector. The distance returned must be the
    // one measured on recon, not on source.
    const MotionCandidate found =
        spiral_search(source.data(), recon.data(), block.data(), 48, 16, 16, 0, 0, 16, 48, 48);
    EXPECT_EQ(found.x, best.x);
    EXPECT_EQ(found.y, best.y);
    EXPECT_EQ(found.distance, best.distance);

    // Range 1, with the source in both roles, brings the match at (17, 16) into reach: 34 and 32
    // in half samples.
    const MotionCandidate wider =
        spiral_search(source.data(), source.data(), block.data(), 48, 16, 16, 1, 1, 16, 48, 48);
    EXPECT_EQ(wider.x, 34);
    EXPECT_EQ(wider.y, 32);
    EXPECT_EQ(wider.distance, 0);
}

TEST(SpiralSearch, TopLeftCornerRefinesOnlyTowardsPositiveHalfSamples)
{
    EncoderState s;
    // Exactly sized plane: any read before it is caught by the address sanitizer.
    Plane reference(32 * 32);
    fill_with_noise(reference, 3);
    // The block is the reference interpolated at the half-sample position (1, 1).
    Plane block(32 * 16, 0);
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x) {
            const auto at = [&](int32_t xx, int32_t yy) { return reference[static_cast<size_t>(yy * 32 + xx)]; };
            // Uses the rounding of the four-sample form, add 2 and shift by 2, so that the
            // distance at (1, 1) is exactly 0.
            block[static_cast<size_t>(y * 32 + x)] =
                static_cast<uint8_t>((at(x, y) + at(x + 1, y) + at(x, y + 1) + at(x + 1, y + 1) + 2) >> 2);
        }
    // With range 0 the refinement starts from (0, 0). With range 4 the whole-sample stage may
    // settle on another of the four samples around the target. Each of them has the half-sample
    // position (1, 1) as a neighbour, so the result is the same.
    for (const int32_t range : {0, 4}) {
        const MotionCandidate found =
            spiral_search(reference.data(), reference.data(), block.data(), 32, 0, 0, range, range, 16, 32, 32);
        EXPECT_EQ(found.x, 1);
        EXPECT_EQ(found.y, 1);
        EXPECT_EQ(found.distance, 0);
    }
    // At the bottom right corner of the same plane the refinement stays inside too.
    Plane corner_block(32 * 16, 0);
    for (int32_t line = 0; line < 16; ++line)
        std::copy_n(reference.begin() + (16 + line) * 32 + 16, 16, corner_block.begin() + line * 32);
    const MotionCandidate corner = spiral_search(reference.data(), reference.data(), corner_block.data(), 32, 16,
                                                 16, 4, 4, 16, 32, 32);
    EXPECT_EQ(corner.x, 32);
    EXPECT_EQ(corner.y, 32);
}

// The first exact match of BLOCK in ring order, every position of every ring
// up to max(sx, sy) walked one by one: the search's order as it is meant.
Position first_match_in_ring_order(const Plane& reference, const Plane& block, int32_t lx, int32_t i0, int32_t j0,
                                   int32_t sx, int32_t sy, int32_t xmax, int32_t ymax)
{
    // The bounds come first and && short-circuits, so block_sad is not called where the block
    // would leave the plane. The window is the search range cut to the picture: 0 to xmax - 16 and
    // 0 to ymax - 16.
    const auto matches = [&](int32_t x, int32_t y) {
        return x >= std::max(0, i0 - sx) && x <= std::min(i0 + sx, xmax - 16) && y >= std::max(0, j0 - sy) &&
               y <= std::min(j0 + sy, ymax - 16) &&
               block_sad(reference.data() + y * lx + x, block.data(), lx, 0, 0, 16, 65536) == 0;
    };
    if (matches(i0, j0))
        return {i0, j0};
    for (int32_t l = 1; l <= std::max(sx, sy); ++l) {
        int32_t x = i0 - l;
        int32_t y = j0 - l;
        // A ring has 8 * l positions, 2 * l per edge, each edge ending just before the next
        // corner. For l = 1 the offsets are (-1,-1), (0,-1), (1,-1), (1,0), (1,1), (0,1), (-1,1),
        // (-1,0).
        for (int32_t n = 0; n < 8 * l; ++n) {
            if (matches(x, y))
                return {x, y};
            // x grows along the top edge and shrinks along the bottom one; y grows down the right
            // edge and shrinks up the left one.
            x += n < 2 * l ? 1 : n < 6 * l && n >= 4 * l ? -1 : 0;
            y += n >= 2 * l && n < 4 * l ? 1 : n >= 6 * l ? -1 : 0;
        }
    }
    // Accepted positions are not negative, so -1 can mean that nothing matched.
    return {-1, -1};
}

// Copies of a noise block planted on one ring of a noise picture (on one edge
// or on several, some cut off by the picture's edges or the window): the
// first copy in ring order must win, also when the range reaches far beyond
// the picture (f_code 9 allows 2047). The refinement keeps the whole-sample
// copy, as no half-sample position of noise matches it exactly.
TEST(SpiralSearch, TheFirstMatchInRingOrderWinsWhateverPartOfTheRangeLiesOutsideThePicture)
{
    constexpr int32_t width = 96;
    constexpr int32_t height = 64;
    constexpr int32_t ranges[] = {1, 2, 3, 5, 8, 13, 2047};
    std::mt19937 random(11);
    const auto pick = [&random](int32_t low, int32_t high) {
        return std::uniform_int_distribution<int32_t>(low, high)(random);
    };
    Plane block(static_cast<size_t>(width * 16));
    fill_with_noise(block, 5);
    int compared = 0;
    for (int trial = 0; trial < 400; ++trial) {
        const int32_t i0 = pick(0, width - 16);
        const int32_t j0 = pick(0, height - 16);
        // Index 6 selects 2047, which only sx can get; sy stops at index 5, that is 13.
        const int32_t sx = ranges[pick(0, 6)];
        const int32_t sy = ranges[pick(0, 5)];
        // The ring lies within the larger of the two ranges. When the ranges differ, part of it
        // can fall outside the window, which is one of the situations under test.
        const int32_t l = pick(1, std::min(std::max(sx, sy), 12));
        Plane reference(width * height);
        fill_with_noise(reference, static_cast<uint32_t>(trial));
        for (int copy = 0; copy < 3; ++copy) {
            // A position on ring l: one of its corners or along one of its edges.
            const int32_t along = pick(-l, l);
            // Edges 0 to 3 are top, right, bottom and left. Clamping can pull a copy onto a closer
            // ring, and a later copy can overwrite part of an earlier one. The planted positions
            // are therefore not used as the answer; the walk below finds which copies are still
            // intact and comes first among them.
            const int32_t edge = pick(0, 3);
            const int32_t x = std::clamp(i0 + (edge == 0 ? along : edge == 1 ? l : edge == 2 ? -along : -l), 0,
                                         width - 16);
            const int32_t y = std::clamp(j0 + (edge == 0 ? -l : edge == 1 ? along : edge == 2 ? l : -along), 0,
                                         height - 16);
            for (int32_t line = 0; line < 16; ++line)
                std::copy_n(block.begin() + line * width, 16, reference.begin() + (y + line) * width + x);
        }
        const Position expected = first_match_in_ring_order(reference, block, width, i0, j0, sx, sy, width, height);
        // No intact copy inside the window, so there is nothing to compare. The count checked
        // after the loop requires more than half of the 400 trials to get past this point.
        if (expected.x < 0)
            continue;
        ++compared;
        const MotionCandidate found = spiral_search(reference.data(), reference.data(), block.data(), width, i0, j0,
                                                    sx, sy, 16, width, height);
        EXPECT_EQ(found.x, 2 * expected.x) << "trial " << trial;
        EXPECT_EQ(found.y, 2 * expected.y) << "trial " << trial;
        EXPECT_EQ(found.distance, 0) << "trial " << trial;
    }
    EXPECT_GT(compared, 200);
}

// ---------------------------------------------------------------------------
// Decisions of single macroblocks

namespace {

// A 48 x 48 frame picture unless said otherwise.
EncoderState decision_state(int32_t picture_coding_type, int32_t frame_pred_frame_dct = 1, int32_t M = 3)
{
    return picture_state({.geometry = {},
                          .picture_coding_type = picture_coding_type,
                          .frame_pred_frame_dct = frame_pred_frame_dct,
                          .M = M});
}

// Decides the top-left macroblock with search range 0, references given as
// one plane each (source and reconstruction alike).
MacroblockInfo decide_corner(const EncoderState& s, const Plane& forward, const Plane& backward, const Plane& current)
{
    // Starts from a marked record so that callers can see which fields the decision left alone.
    // Range 0 limits the search to the zero vector and its half-sample neighbours, and at the
    // top-left corner just the positive ones lie inside the picture.
    MacroblockInfo mbi = marked_record();
    decide_frame_picture_macroblock(s, forward.data(), backward.data(), forward.data(), backward.data(),
                                    current.data(), 0, 0, 0, 0, 0, 0, mbi);
    return mbi;
}

// 36 samples of c ± 8 at the block's start, 128 elsewhere: E against a
// flat 128 is 2304 and V = E - floor(r * r / 256) with r the sum of the
// deviations.
Plane deviation_block(int32_t plus, int32_t minus)
{
    Plane current(48 * 48, 128);
    // The 36 samples fill two lines of the block and four samples of the third. With 19 up and 17
    // down, r = 2 * 8 = 16 and r * r / 256 = 1, which puts V one below E; with 18 each, r = 0 and
    // V equals E.
    for (int32_t n = 0; n < plus + minus; ++n)
        current[static_cast<size_t>((n / 16) * 48 + n % 16)] = static_cast<uint8_t>(n < plus ? 136 : 120);
    return current;
}

struct IntraThresholdCase {
    const char* name;
    Plane current;
    // Stated for a P picture. In a B picture the test expects MB_FORWARD where this is 0.
    int32_t expected_type;
};

}  // namespace

TEST(FramePictureDecision, IntraNeedsEnergyAboveTheVarianceAndAtLeast2304)
{
    const Plane flat(48 * 48, 128);
    // E = 2304, V = 2303 (deviations sum to 16): intra.
    // E = 2304 = V (deviations sum to 0): predicted, here without motion.
    // E = 2303 > V: never intra.
    // Deviations 4, 1 and 254 times 3: 16 + 1 + 2286 = 2303.
    Plane energy_2303(48 * 48, 128);
    // These deviations sum to 767, so V = 2303 - floor(588289 / 256) = 5. The energy is far above
    // the variance, and the lower bound of 2304 alone keeps the macroblock from becoming intra.
    for (int32_t n = 0; n < 256; ++n)
        energy_2303[static_cast<size_t>((n / 16) * 48 + n % 16)] = static_cast<uint8_t>(n == 0 ? 132 : n == 1 ? 129 : 131);
    const std::vector<IntraThresholdCase> cases = {
        {"E 2304, V 2303", deviation_block(19, 17), MB_INTRA},
        {"E = V = 2304", deviation_block(18, 18), 0},
        {"E 2303", energy_2303, 0},
    };
    for (const int32_t type : {P_TYPE, B_TYPE}) {
        for (const IntraThresholdCase& c : cases) {
            const EncoderState s = decision_state(type);
            const MacroblockInfo mbi = decide_corner(s, flat, flat, c.current);
            // In a B picture the two flat references tie with each other and with their average,
            // and that tie goes to forward.
            const int32_t expected = c.expected_type == MB_INTRA ? MB_INTRA : type == P_TYPE ? 0 : MB_FORWARD;
            EXPECT_EQ(mbi.macroblock_type, expected) << c.name << " type " << type;
            // The candidate choice wrote motion_frame before any intra decision.
            EXPECT_EQ(mbi.motion_type, MC_FRAME) << c.name;
            // An intra decision must leave the old vector and dmvector marks in place.
            if (expected == MB_INTRA) {
                EXPECT_EQ(mbi.motion_vectors[1][1][0], 7);
                EXPECT_EQ(mbi.dmvector[1], -1);
            }
        }
    }
}

TEST(FramePictureDecision, MacroblockEqualToTheColocatedReferenceIsPredictedWithoutMotion)
{
    EncoderState s = decision_state(P_TYPE, 0);
    Plane reference(48 * 48);
    fill_with_noise(reference, 11);
    MacroblockInfo mbi = marked_record();
    // A non-zero start value proves that the zero vector is really stored and not just left over.
    mbi.motion_vectors[0][0][0] = 5;
    // The backward pointers are null, so a P decision must not read through them. Current picture
    // and reference are the same plane and (16, 16) selects the macroblock, hence the zero vector
    // costs 0 even with range 4.
    decide_frame_picture_macroblock(s, reference.data(), nullptr, reference.data(), nullptr, reference.data(), 16, 16,
                                    4, 4, 0, 0, mbi);
    EXPECT_EQ(mbi.macroblock_type, 0);
    EXPECT_EQ(mbi.motion_type, MC_FRAME);
    EXPECT_EQ(mbi.motion_vectors[0][0][0], 0);
    EXPECT_EQ(mbi.motion_vectors[0][0][1], 0);
    EXPECT_EQ(mbi.motion_vectors[1][1][0], 7);
}

namespace {

// Reference lines 40 + 8x; every block line 44 + 8x + d(x). The half-sample
// vector (1, 0) predicts 44 + 8x, so E = 16 * sum d^2 while the zero vector
// leaves Ez = 16 * sum (4 + d)^2.
Plane ramp_reference()
{
    Plane reference(48 * 48);
    // The min holds the ramp at 200 from column 20 on, so it does not wrap past 255. The block and
    // its right half-sample neighbour read columns 0 to 16, where each step is 8.
    fill(reference, 48, [](int32_t x, int32_t) { return 40 + 8 * std::min(x, 20); });
    return reference;
}

Plane ramp_block(const std::array<int32_t, 16>& top_d, const std::array<int32_t, 16>& bottom_d)
{
    Plane current(48 * 48, 0);
    fill(current, 48, [&](int32_t x, int32_t y) {
        if (x >= 16 || y >= 16)
            return 0;
        // Odd lines belong to the bottom field, so the two arrays shape the fields independently
        // of each other.
        const int32_t d = (y & 1) ? bottom_d[static_cast<size_t>(x)] : top_d[static_cast<size_t>(x)];
        return 44 + 8 * x + d;
    });
    return current;
}

// d = -7 on five columns and +1 on eleven: E = 4096, Ez = 5120, 4 Ez = 5 E.
constexpr std::array<int32_t, 16> tie_d = {-7, -7, -7, -7, -7, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
// The same with +2 in the last column: E = 4144, Ez = 5296, 4 Ez > 5 E.
constexpr std::array<int32_t, 16> motion_d = {-7, -7, -7, -7, -7, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2};
// d = -4: the line equals the reference itself at the zero vector.
constexpr std::array<int32_t, 16> exact_d = {-4, -4, -4, -4, -4, -4, -4, -4, -4, -4, -4, -4, -4, -4, -4, -4};

}  // namespace

TEST(FramePictureDecision, FourTimesEzEqualToFiveTimesEMeansNoMotion)
{
    const Plane reference = ramp_reference();
    {
        const EncoderState s = decision_state(P_TYPE);
        // The slope of 8 per column alone gives a variance term of 340 * 64 * 16 = 348160, far
        // above E = 4096, so intra is ruled out and the motion test is reached. There, 4 * 5120
        // and 5 * 4096 are both 20480, and equality still counts as no motion.
        const MacroblockInfo mbi = decide_corner(s, reference, reference, ramp_block(tie_d, tie_d));
        EXPECT_EQ(mbi.macroblock_type, 0);
        EXPECT_EQ(mbi.motion_type, MC_FRAME);
        EXPECT_EQ(mbi.motion_vectors[0][0][0], 0);
        EXPECT_EQ(mbi.motion_vectors[0][0][1], 0);
    }
    {
        const EncoderState s = decision_state(P_TYPE);
        // A slightly larger error in the last column tips the balance: 4 * 5296 = 21184 against 5
        // * 4144 = 20720. The lines of the ramp are alike, so the vector (1, 1) costs as much as
        // (1, 0), and the expected vertical 0 fixes which of them is kept.
        const MacroblockInfo mbi = decide_corner(s, reference, reference, ramp_block(motion_d, motion_d));
        EXPECT_EQ(mbi.macroblock_type, MB_FORWARD);
        EXPECT_EQ(mbi.motion_type, MC_FRAME);
        EXPECT_EQ(mbi.motion_vectors[0][0][0], 1);
        EXPECT_EQ(mbi.motion_vectors[0][0][1], 0);
    }
}

TEST(FramePictureDecision, EqualFrameAndFieldDistancesChooseFramePrediction)
{
    const Plane reference = ramp_reference();
    const EncoderState s = decision_state(P_TYPE, 0);
    // Both fields of the block alike: dField = dF.
    const MacroblockInfo tie = decide_corner(s, reference, reference, ramp_block(motion_d, motion_d));
    EXPECT_EQ(tie.macroblock_type, MB_FORWARD);
    EXPECT_EQ(tie.motion_type, MC_FRAME);
    EXPECT_EQ(tie.motion_vectors[0][0][0], 1);
    EXPECT_EQ(tie.motion_vectors[0][0][1], 0);

    // Bottom field equal to the reference: the fields' own vectors win.
    const MacroblockInfo field = decide_corner(s, reference, reference, ramp_block(motion_d, exact_d));
    // In absolute differences the top field costs 8 * 47 = 376 at (1, 0) and the bottom field 0 at
    // (0, 0). A single frame vector does no better than 8 * 71 = 568, reached at (0, 0), so
    // splitting into fields pays.
    EXPECT_EQ(field.macroblock_type, MB_FORWARD);
    EXPECT_EQ(field.motion_type, MC_FIELD);
    EXPECT_EQ(field.motion_vectors[0][0][0], 1);
    EXPECT_EQ(field.motion_vectors[0][0][1], 0);
    // Both reference fields contain the same lines, so the choice of parity is a tie too. Each
    // field is expected to keep its own parity: 0 for the top, 1 for the bottom.
    EXPECT_EQ(field.motion_vertical_field_select[0][0], 0);
    EXPECT_EQ(field.motion_vectors[1][0][0], 0);
    EXPECT_EQ(field.motion_vectors[1][0][1], 0);
    EXPECT_EQ(field.motion_vertical_field_select[1][0], 1);
}

namespace {

struct BDirectionCase {
    const char* name;
    int32_t forward_offset;   // reference = 100 + offset, or a checkerboard of 100/101 when 2
    int32_t backward_offset;
    int32_t expected_type;
};

// 2 and -2 are not offsets but select complementary checkerboards: where one has 100 the other has
// 101. Each half-sample average of either one rounds up to 101, which costs 256 against 128 at the
// whole sample, so the zero vector stays best.
Plane b_reference(int32_t offset)
{
    Plane plane(48 * 48);
    if (offset == 2)
        fill(plane, 48, [](int32_t x, int32_t y) { return 100 + ((x + y) & 1); });
    else if (offset == -2)
        fill(plane, 48, [](int32_t x, int32_t y) { return 101 - ((x + y) & 1); });
    else
        fill(plane, 48, [&](int32_t, int32_t) { return 100 + offset; });
    return plane;
}

class BFrameDirection : public testing::TestWithParam<BDirectionCase> {};

}  // namespace

// The block is flat 100. Complementary checkerboards give EF = EB = 128 and
// EI = 256; 99 and 100 give EF = 256 and EB = EI = 0; 99 and 101 give EI = 0.
TEST_P(BFrameDirection, TheSumOfSquaresDecidesUnderFramePrediction)
{
    const BDirectionCase c = GetParam();
    const EncoderState s = decision_state(B_TYPE);
    // Errors here are at most 256, well under the 2304 that intra needs, so direction is the one
    // open question. For offsets -1 and 0 the average is (99 + 100 + 1) >> 1 = 100, which makes EI
    // = EB = 0, and the single direction is preferred.
    const MacroblockInfo mbi =
        decide_corner(s, b_reference(c.forward_offset), b_reference(c.backward_offset), Plane(48 * 48, 100));
    EXPECT_EQ(mbi.macroblock_type, c.expected_type) << c.name;
    EXPECT_EQ(mbi.motion_type, MC_FRAME);
    for (int32_t dir = 0; dir < 2; ++dir) {
        EXPECT_EQ(mbi.motion_vectors[0][dir][0], 0);
        EXPECT_EQ(mbi.motion_vectors[0][dir][1], 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Directions, BFrameDirection,
    testing::Values(BDirectionCase{"EF = EB < EI", 2, -2, MB_FORWARD},
                    BDirectionCase{"EF = EB = EI", -1, -1, MB_FORWARD},
                    BDirectionCase{"EB = EI < EF", -1, 0, MB_BACKWARD},
                    BDirectionCase{"EI below both", -1, 1, MB_FORWARD | MB_BACKWARD}));

// ---------------------------------------------------------------------------
// Whole pictures with known motion: every vector found must be the motion,
// and the prediction built from the decisions must equal the picture.

namespace {

// Current = reference moved right by dx and down by dy (whole samples).
void make_moved_pair(EncoderState& s, FrameStore& reference_orig, FrameStore& reference_recon, FrameStore& current,
                     int32_t dx, int32_t dy, uint32_t seed)
{
    fill_with_noise(reference_orig.planes[0], seed);
    // Source and reconstruction are made equal so that both search stages see the same samples and
    // an exact match survives the refinement.
    reference_recon.planes[0] = reference_orig.planes[0];
    const int32_t w = s.frame_width;
    const int32_t h = s.frame_height;
    // Sample (x, y) comes from (x - dx, y - dy), so the matching vector is the opposite of the
    // motion: dx = 3 gives -6 half samples. Where the origin falls outside the frame, clamping
    // repeats edge samples, and macroblocks touching that area may have no exact match.
    fill(current.planes[0], w, [&](int32_t x, int32_t y) {
        const int32_t sx = std::clamp(x - dx, 0, w - 1);
        const int32_t sy = std::clamp(y - dy, 0, h - 1);
        return reference_orig.planes[0][static_cast<size_t>(sy * w + sx)];
    });
}

// True when the macroblock's area moved from inside the frame, with margin
// for the half-sample neighbours of the search.
bool moved_from_inside(const EncoderState& s, int32_t i, int32_t j, int32_t dx, int32_t dy)
{
    // The margin is one sample horizontally and two frame lines vertically, which is one line of a
    // single field. With dx = 3, column 0 fails because it came from -3, while column 16 came from
    // 13 and passes.
    return i - dx >= 1 && i - dx + 17 <= s.frame_width && j - dy >= 2 && j - dy + 18 <= s.frame_height;
}

// ASSERT returns from this helper at the first differing sample but leaves the caller's loop
// running, so a bad macroblock is reported once and the next ones are still checked.
void expect_luma_prediction_equals(const EncoderState& s, const FrameStore& current, int32_t i, int32_t j)
{
    const int32_t w = s.frame_width;
    const int32_t own = s.picture_structure == BOTTOM_FIELD ? 1 : 0;
    for (int32_t y = 0; y < 16; ++y) {
        for (int32_t x = 0; x < 16; ++x) {
            const size_t n = s.picture_structure == FRAME_PICTURE
                                 ? static_cast<size_t>((j + y) * w + i + x)
                                 : static_cast<size_t>((2 * (j + y) + own) * w + i + x);
            ASSERT_EQ(s.prediction.planes[0][n], current.planes[0][n]) << "macroblock " << i << "," << j;
        }
    }
}

}  // namespace

TEST(KnownMotion, FramePicturePFindsTheShiftAndPredictsExactly)
{
    for (const int32_t frame_pred_frame_dct : {1, 0}) {
        EncoderState s = picture_state(
            {.geometry = {.width = 64, .height = 64}, .frame_pred_frame_dct = frame_pred_frame_dct});
        // The motion of (3, -2) is inside range 4. Two frame lines are one whole field line, so
        // when field prediction is allowed both fields match exactly as well; the distances are
        // then equal and frame prediction is still expected.
        make_moved_pair(s, s.old_ref_orig, s.old_ref_recon, s.new_ref_orig, 3, -2, 21);

        show_diagnostics_on_stderr(s);
        testing::internal::CaptureStderr();
        run_estimate_motion(s, 4, 4, 0, 0);
        // One dot per macroblock row, 64 / 16 = 4, and a closing newline.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "....\n");
        predict_picture(s, s.old_ref_recon, s.new_ref_recon, s.prediction, 0, s.mb_info);

        int32_t checked = 0;
        for (int32_t j = 0; j < 64; j += 16) {
            for (int32_t i = 0; i < 64; i += 16) {
                if (!moved_from_inside(s, i, j, 3, -2))
                    continue;
                const MacroblockInfo& mbi = s.mb_info[static_cast<size_t>((j / 16) * 4 + i / 16)];
                EXPECT_EQ(mbi.macroblock_type, MB_FORWARD);
                EXPECT_EQ(mbi.motion_type, MC_FRAME);
                EXPECT_EQ(mbi.motion_vectors[0][0][0], -6);
                EXPECT_EQ(mbi.motion_vectors[0][0][1], 4);
                expect_luma_prediction_equals(s, s.new_ref_orig, i, j);
                ++checked;
            }
        }
        // The margins let columns 16, 32 and 48 and rows 0, 16 and 32 through, nine macroblocks.
        // The bound keeps the test from passing when the loop skips everything.
        EXPECT_GE(checked, 4);
    }
}

TEST(KnownMotion, FramePictureBPredictsExactlyFromBothReferences)
{
    for (const int32_t frame_pred_frame_dct : {1, 0}) {
        EncoderState s = picture_state({.geometry = {.width = 64, .height = 64},
                                        .picture_coding_type = B_TYPE,
                                        .frame_pred_frame_dct = frame_pred_frame_dct,
                                        .M = 3});
        // The forward reference moved by (2, 1), the backward one by (-1, -2).
        make_moved_pair(s, s.old_ref_orig, s.old_ref_recon, s.b_orig, 2, 1, 31);
        const Plane picture = s.b_orig.planes[0];
        // The backward reference is the B picture moved by (1, 2). Seen from that reference the B
        // picture has moved by (-1, -2), so the backward vector is (2, 4) in half samples.
        fill(s.new_ref_orig.planes[0], 64, [&](int32_t x, int32_t y) {
            return picture[static_cast<size_t>(std::clamp(y - 2, 0, 63) * 64 + std::clamp(x - 1, 0, 63))];
        });
        s.new_ref_recon.planes[0] = s.new_ref_orig.planes[0];

        testing::internal::CaptureStderr();
        estimate_motion(s, s.old_ref_orig[0], s.new_ref_orig[0], s.old_ref_recon[0], s.new_ref_recon[0],
                        s.b_orig[0], s.b_recon[0], 3, 3, 3, 3, s.mb_info, 0, 0);
        testing::internal::GetCapturedStderr();
        predict_picture(s, s.old_ref_recon, s.new_ref_recon, s.prediction, 0, s.mb_info);

        // The inner four macroblocks stay clear of the clamped borders in both directions, so an
        // exact match exists in each reference.
        for (int32_t j = 16; j < 48; j += 16) {
            for (int32_t i = 16; i < 48; i += 16) {
                const MacroblockInfo& mbi = s.mb_info[static_cast<size_t>((j / 16) * 4 + i / 16)];
                // Every candidate predicts exactly. Under frame prediction EF =
                // EB = EI = 0 means forward; otherwise six equal distances
                // leave the last rule, backward field prediction.
                EXPECT_EQ(mbi.macroblock_type, frame_pred_frame_dct ? MB_FORWARD : MB_BACKWARD);
                EXPECT_EQ(mbi.motion_type, frame_pred_frame_dct ? MC_FRAME : MC_FIELD);
                EXPECT_EQ(mbi.motion_vectors[0][0][0], -4);
                EXPECT_EQ(mbi.motion_vectors[0][1][0], 2);
                // Vertical values are checked for frame prediction alone: field vectors count
                // field lines, and the forward motion of one frame line leads to the field of the
                // other parity.
                if (mbi.motion_type == MC_FRAME) {
                    EXPECT_EQ(mbi.motion_vectors[0][0][1], -2);
                    EXPECT_EQ(mbi.motion_vectors[0][1][1], 4);
                }
                expect_luma_prediction_equals(s, s.b_orig, i, j);
            }
        }
    }
}

TEST(FieldPictureDecision, MacroblockEqualToTheSameParityReferenceFieldIsPredictedWithoutMotion)
{
    for (const int32_t structure : {TOP_FIELD, BOTTOM_FIELD}) {
        const EncoderState s =
            picture_state({.geometry = {.width = 48, .height = 64, .field_pictures = 1}, .picture_structure = structure});
        Plane reference(48 * 64);
        fill_with_noise(reference, 13);
        MacroblockInfo mbi = marked_record();
        // Current source and reconstruction are the reference plane itself, so the field of the
        // same parity matches exactly at the zero vector. The backward pointers are null, as for
        // the P macroblock of a frame picture.
        decide_field_picture_macroblock(s, reference.data(), nullptr, reference.data(), nullptr, reference.data(),
                                        reference.data(), 16, 0, 4, 4, 0, 0, mbi, 0, 0);
        const int32_t own = structure == BOTTOM_FIELD ? 1 : 0;
        EXPECT_EQ(mbi.macroblock_type, 0);
        EXPECT_EQ(mbi.motion_type, MC_FIELD);
        EXPECT_EQ(mbi.motion_vectors[0][0][0], 0);
        EXPECT_EQ(mbi.motion_vectors[0][0][1], 0);
        EXPECT_EQ(mbi.motion_vertical_field_select[0][0], own);
        EXPECT_EQ(mbi.motion_vertical_field_select[1][0], 1);  // not written
    }
}

namespace {

// second_field lets the prediction use the first field of the same frame. i_then_p is set together
// with it and makes the test replace the forward reference with unrelated noise, so that the
// planted match is found in that first field.
struct FieldPictureCase {
    const char* name;
    int32_t picture_structure;
    int32_t picture_coding_type;
    int32_t second_field;
    int32_t i_then_p;
};

class KnownMotionFieldPictures : public testing::TestWithParam<FieldPictureCase> {};

}  // namespace

// The frame moved by (2, 4) frame lines: each field by two field lines
// within its own parity. The second field of a frame may also use the first.
TEST_P(KnownMotionFieldPictures, FindTheShiftAndPredictExactly)
{
    const FieldPictureCase c = GetParam();
    EncoderState s = picture_state({.geometry = {.width = 64, .height = 128, .field_pictures = 1},
                                    .picture_coding_type = c.picture_coding_type,
                                    .picture_structure = c.picture_structure,
                                    .M = c.picture_coding_type == B_TYPE ? 3 : 1});
    // A B picture has stores of its own. A P field uses the new reference stores, which also hold
    // the first field of the same frame.
    FrameStore& current_orig = c.picture_coding_type == B_TYPE ? s.b_orig : s.new_ref_orig;
    FrameStore& current_recon = c.picture_coding_type == B_TYPE ? s.b_recon : s.new_ref_recon;
    make_moved_pair(s, s.old_ref_orig, s.old_ref_recon, current_orig, 2, 4, 41);
    if (c.picture_coding_type == B_TYPE) {
        // With identical references, forward, backward and averaged prediction cost the same, so
        // the result depends purely on how ties are resolved.
        s.new_ref_orig.planes[0] = s.old_ref_orig.planes[0];
        s.new_ref_recon.planes[0] = s.old_ref_recon.planes[0];
    }
    if (c.i_then_p) {
        // The forward reference is of no use; the first field of the frame
        // (the other parity) holds the picture itself moved by one frame line.
        fill_with_noise(s.old_ref_orig.planes[0], 99);
        s.old_ref_recon.planes[0] = s.old_ref_orig.planes[0];
    }
    current_recon.planes[0] = current_orig.planes[0];
    if (c.i_then_p) {
        // Line m of this field is line m + 1 of the frame's first field.
        const int32_t own = c.picture_structure == BOTTOM_FIELD ? 1 : 0;
        for (int32_t m = 1; m < 64; ++m)
            std::copy_n(current_orig.planes[0].begin() + (2 * (m - 1) + own) * 64, 64,
                        current_recon.planes[0].begin() + (2 * m + 1 - own) * 64);
        // The search reads both the source and the reconstruction, so the shifted lines must be
        // present in the two stores alike.
        current_orig.planes[0] = current_recon.planes[0];
    }

    show_diagnostics_on_stderr(s);
    testing::internal::CaptureStderr();
    estimate_motion(s, s.old_ref_orig[0], s.new_ref_orig[0], s.old_ref_recon[0], s.new_ref_recon[0],
                    current_orig[0], current_recon[0], 4, 8, 4, 8, s.mb_info, c.second_field, c.i_then_p);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "....\n");
    predict_picture(s, s.old_ref_recon, c.picture_coding_type == B_TYPE ? s.new_ref_recon : current_recon,
                    s.prediction, c.second_field, s.mb_info);

    const int32_t own = c.picture_structure == BOTTOM_FIELD ? 1 : 0;
    // The planted motion was at most two field lines, so these inner four macroblocks are not
    // touched by the clamping at the borders.
    for (int32_t j = 16; j < 48; j += 16) {
        for (int32_t i = 16; i < 48; i += 16) {
            const MacroblockInfo& mbi = s.mb_info[static_cast<size_t>((j / 16) * 4 + i / 16)];
            EXPECT_NE(mbi.macroblock_type & (MB_FORWARD | MB_BACKWARD), 0) << c.name;
            if (c.picture_coding_type == B_TYPE) {
                // Six equal distances: the last rule, backward 16 x 8.
                EXPECT_EQ(mbi.macroblock_type, MB_BACKWARD) << c.name;
                EXPECT_EQ(mbi.motion_type, MC_16X8) << c.name;
                EXPECT_EQ(mbi.motion_vectors[1][1][1], -4) << c.name;
            } else if (c.i_then_p) {
                EXPECT_EQ(mbi.motion_vertical_field_select[0][0], 1 - own) << c.name;
                EXPECT_EQ(mbi.motion_vectors[0][0][0], 0) << c.name;
                EXPECT_EQ(mbi.motion_vectors[0][0][1], 2) << c.name;
            } else if (mbi.macroblock_type & MB_FORWARD) {
                // Two samples and two field lines, both in half units and opposite to the motion.
                // Four frame lines are an even distance, so the match is in the field of the same
                // parity.
                EXPECT_EQ(mbi.motion_vectors[0][0][0], -4) << c.name;
                EXPECT_EQ(mbi.motion_vectors[0][0][1], -4) << c.name;
                EXPECT_EQ(mbi.motion_vertical_field_select[0][0], own) << c.name;
            }
            expect_luma_prediction_equals(s, current_orig, i, j);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Fields, KnownMotionFieldPictures,
    testing::Values(FieldPictureCase{"P top first field", TOP_FIELD, P_TYPE, 0, 0},
                    FieldPictureCase{"P bottom second field", BOTTOM_FIELD, P_TYPE, 1, 0},
                    FieldPictureCase{"P bottom after I top", BOTTOM_FIELD, P_TYPE, 1, 1},
                    FieldPictureCase{"P top after I bottom", TOP_FIELD, P_TYPE, 1, 1},
                    FieldPictureCase{"B bottom field", BOTTOM_FIELD, B_TYPE, 0, 0}),
    [](const testing::TestParamInfo<FieldPictureCase>& info) { return "case" + std::to_string(info.index); });

// ---------------------------------------------------------------------------
// Dual prime: the search's measure must be the one of the prediction that
// the decoder forms from the stored vectors.

namespace {

// Sums the squared luma errors between the current picture and what the prediction step has
// written, with the same field addressing as the exact comparison above. The largest possible sum,
// 256 * 65025 = 16646400, fits in int32. The prediction must have been formed for this macroblock
// beforehand.
int32_t luma_sse(const EncoderState& s, const FrameStore& current, int32_t i, int32_t j)
{
    const int32_t w = s.frame_width;
    const int32_t own = s.picture_structure == BOTTOM_FIELD ? 1 : 0;
    int32_t sum = 0;
    for (int32_t y = 0; y < 16; ++y) {
        for (int32_t x = 0; x < 16; ++x) {
            const size_t n = s.picture_structure == FRAME_PICTURE
                                 ? static_cast<size_t>((j + y) * w + i + x)
                                 : static_cast<size_t>((2 * (j + y) + own) * w + i + x);
            const int32_t d = current.planes[0][n] - s.prediction.planes[0][n];
            sum += d * d;
        }
    }
    return sum;
}

}  // namespace

TEST(DualPrime, FrameSearchMeasuresThePredictionTheVectorsDescribe)
{
    for (const int32_t top_field_first : {1, 0}) {
        EncoderState s =
            picture_state({.geometry = {.width = 64, .height = 64}, .top_field_first = top_field_first});
        // Smooth pictures with different fine patterns, so that the seeds
        // vary and the nine (m, k) give different costs.
        fill(s.old_ref_recon.planes[0], 64, [](int32_t x, int32_t y) { return 60 + 2 * x + 3 * y + (x * y) % 5; });
        fill(s.new_ref_orig.planes[0], 64, [](int32_t x, int32_t y) { return 57 + 2 * x + 3 * y + (x * 7 + y) % 9; });
        int32_t found = 0;
        for (int32_t j = 0; j < 64; j += 16) {
            for (int32_t i = 0; i < 64; i += 16) {
                const uint8_t* mb = s.new_ref_orig[0] + j * 64 + i;
                const FrameFieldCandidates c =
                    search_frame_and_field_vectors(s, s.old_ref_recon[0], s.old_ref_recon[0], mb, i, j, 3, 3);
                // The search works in field lines, so the row is passed as j / 2. Its seeds come
                // from the frame and field search just above, which therefore has to run first.
                const DualPrimeCandidate dp = search_dual_prime_frame(s, s.old_ref_recon[0], mb, i, j / 2, c.seeds);
                // An untouched start value means that no candidate was accepted, so there is no
                // vector to check.
                if (dp.sse == dual_prime_initial_best)
                    continue;
                ++found;
                // xs and ys are absolute half-sample positions, while a vector is relative to the
                // macroblock. ys counts field lines, where the macroblock starts at 2 * (j / 2) =
                // j; doubling the difference ys - j to frame units gives 2 * ys - 2 * j.
                const int32_t mv[2][2][2] = {{{dp.xs - 2 * i, 2 * dp.ys - 2 * j}, {0, 0}}, {{0, 0}, {0, 0}}};
                const int32_t sel[2][2] = {};
                // Forms the prediction with the general prediction code and not with the search's
                // own measure. If the two derive the opposite-parity vectors differently, the sums
                // below differ.
                form_macroblock_prediction(s, s.old_ref_recon, s.new_ref_recon, s.prediction, 64, i, j, P_TYPE,
                                           FRAME_PICTURE, MB_FORWARD, MC_DMV, 0, mv, sel, dp.dmvector);
                EXPECT_EQ(luma_sse(s, s.new_ref_orig, i, j), dp.sse) << i << "," << j;
            }
        }
        // At least 12 of the 16 macroblocks must yield a candidate, so the test cannot pass by
        // skipping.
        EXPECT_GE(found, 12);
    }
}

TEST(DualPrime, SearchWithNoCandidateInsideThePictureNeverWins)
{
    EncoderState s = picture_state({.geometry = {.width = 64, .height = 64}, .top_field_first = 1});
    const uint8_t* mb = s.new_ref_orig[0];
    // A distance of 0 would make these seeds look perfect. Their position, far outside the 64 x 64
    // picture, must rule them out all the same.
    MotionCandidate seeds[2][2];
    for (auto& row : seeds)
        for (MotionCandidate& seed : row)
            seed = {.x = -1000, .y = -1000, .distance = 0};

    const DualPrimeCandidate frame = search_dual_prime_frame(s, s.old_ref_recon[0], mb, 0, 0, seeds);
    EXPECT_EQ(frame.sad, no_dual_prime_candidate);

    s.picture_structure = TOP_FIELD;
    const DualPrimeCandidate field =
        search_dual_prime_field(s, s.old_ref_recon[0], s.old_ref_recon[0] + 64, mb, 0, 0, -1000, -1000);
    EXPECT_EQ(field.sad, no_dual_prime_candidate);
}

TEST(DualPrime, FieldSearchMeasuresThePredictionTheVectorsDescribe)
{
    for (const int32_t structure : {TOP_FIELD, BOTTOM_FIELD}) {
        for (const int32_t second_field : {0, 1}) {
            EncoderState s = picture_state(
                {.geometry = {.width = 64, .height = 128, .field_pictures = 1}, .picture_structure = structure});
            fill(s.old_ref_recon.planes[0], 64, [](int32_t x, int32_t y) { return 40 + 2 * x + y + (x * y) % 7; });
            fill(s.new_ref_orig.planes[0], 64, [](int32_t x, int32_t y) { return 43 + 2 * x + y + (x + 3 * y) % 11; });
            // In the second field the other parity comes from the frame's own first field.
            fill(s.new_ref_recon.planes[0], 64, [](int32_t x, int32_t y) { return 45 + 2 * x + y + (x * 5 + y) % 6; });
            const int32_t own = structure == BOTTOM_FIELD ? 1 : 0;
            // Entry 0 is the top field and entry 1 the bottom one, which begins one line of 64
            // samples later. For a second field, the entry of the other parity is redirected to
            // the frame being coded, in line with the second_field argument passed to the
            // prediction below.
            const uint8_t* fields[2] = {s.old_ref_recon[0], s.old_ref_recon[0] + 64};
            if (second_field)
                fields[1 - own] = s.new_ref_recon[0] + (1 - own) * 64;

            int32_t found = 0;
            for (int32_t j = 0; j < 64; j += 16) {
                for (int32_t i = 0; i < 64; i += 16) {
                    // Lines of one field are 128 samples apart in the interleaved plane, so row j
                    // starts j * 128 after the first line of its parity.
                    const uint8_t* mb = s.new_ref_orig[0] + own * 64 + j * 128 + i;
                    const FieldPictureCandidates c =
                        search_field_picture_vectors(s, fields[0], fields[0], fields[1], fields[1], mb, i, j, 3, 6, 0);
                    // Unlike the frame search, which takes a table of seeds, this one starts from
                    // a single position: the best match in the field of the same parity.
                    const DualPrimeCandidate dp =
                        search_dual_prime_field(s, fields[0], fields[1], mb, i, j, c.same_parity.x, c.same_parity.y);
                    if (dp.sse == dual_prime_initial_best)
                        continue;
                    ++found;
                    // ys is in half lines of a field, the unit that field picture vectors use, so
                    // it is not doubled as in the frame case.
                    const int32_t mv[2][2][2] = {{{dp.xs - 2 * i, dp.ys - 2 * j}, {0, 0}}, {{0, 0}, {0, 0}}};
                    const int32_t sel[2][2] = {};
                    form_macroblock_prediction(s, s.old_ref_recon, s.new_ref_recon, s.prediction, 64, i, j, P_TYPE,
                                               structure, MB_FORWARD, MC_DMV, second_field, mv, sel, dp.dmvector);
                    EXPECT_EQ(luma_sse(s, s.new_ref_orig, i, j), dp.sse) << i << "," << j;
                }
            }
            EXPECT_GE(found, 12);
        }
    }
}

namespace {

// A smooth picture as the current one and the same picture with noise as the
// reference: averaging two fields of the reference halves the noise, so dual
// prime beats every single-field or frame prediction.
void smooth_picture_noisy_reference(EncoderState& s)
{
    const int32_t w = s.frame_width;
    const auto smooth = [](int32_t x, int32_t y) { return 50 + 2 * x + y; };
    fill(s.new_ref_orig.planes[0], w, smooth);
    fill_with_noise(s.old_ref_recon.planes[0], 5);
    // The noise is reduced to -12 to 12 by taking it modulo 25 and subtracting 12. The plane can
    // be source and target at once because fill evaluates the function for a sample before it
    // overwrites that same sample.
    fill(s.old_ref_recon.planes[0], w, [&](int32_t x, int32_t y) {
        return smooth(x, y) + s.old_ref_recon.planes[0][static_cast<size_t>(y * w + x)] % 25 - 12;
    });
    s.old_ref_orig.planes[0] = s.old_ref_recon.planes[0];
}

}  // namespace

TEST(DualPrime, ChosenWhereItPaysAndStoredAsThePredictionNeedsIt)
{
    for (const int32_t field_pictures : {0, 1}) {
        // The field run codes a bottom field with second_field left at 0, so the fields of both
        // parities come from the old reference frame.
        EncoderState s = picture_state({.geometry = {.width = 64, .height = 128, .field_pictures = field_pictures},
                                        .picture_structure = field_pictures ? BOTTOM_FIELD : FRAME_PICTURE,
                                        .frame_pred_frame_dct = 0});
        smooth_picture_noisy_reference(s);

        testing::internal::CaptureStderr();
        run_estimate_motion(s, 3, 3, 0, 0);
        testing::internal::GetCapturedStderr();
        predict_picture(s, s.old_ref_recon, s.new_ref_recon, s.prediction, 0, s.mb_info);

        const int32_t lx = field_pictures ? 128 : 64;
        const int32_t own = field_pictures ? 1 : 0;
        int32_t dual_prime = 0;
        for (int32_t j = 0; j < s.picture_height; j += 16) {
            for (int32_t i = 0; i < 64; i += 16) {
                const MacroblockInfo& mbi = s.mb_info[static_cast<size_t>((j / 16) * 4 + i / 16)];
                if (mbi.motion_type != MC_DMV)
                    continue;
                ++dual_prime;
                EXPECT_EQ(mbi.macroblock_type, MB_FORWARD);
                const uint8_t* mb = s.new_ref_orig[0] + own * 64 + j * lx + i;
                DualPrimeCandidate dp;
                if (field_pictures) {
                    // Repeats the searches with the ranges given to the picture loop, 3 and 3, to
                    // recover the distance the decision was based on. That value is compared with
                    // the error of the prediction built from the stored vectors, so a wrong scale
                    // or offset when storing them shows up.
                    const FieldPictureCandidates c = search_field_picture_vectors(
                        s, s.old_ref_orig[0], s.old_ref_recon[0], s.old_ref_orig[0] + 64, s.old_ref_recon[0] + 64, mb,
                        i, j, 3, 3, 0);
                    dp = search_dual_prime_field(s, s.old_ref_recon[0], s.old_ref_recon[0] + 64, mb, i, j,
                                                 c.same_parity.x, c.same_parity.y);
                } else {
                    const FrameFieldCandidates c =
                        search_frame_and_field_vectors(s, s.old_ref_orig[0], s.old_ref_recon[0], mb, i, j, 3, 3);
                    dp = search_dual_prime_frame(s, s.old_ref_recon[0], mb, i, j / 2, c.seeds);
                }
                EXPECT_EQ(luma_sse(s, s.new_ref_orig, i, j), dp.sse) << i << "," << j;
            }
        }
        // The frame run has 32 macroblocks and the field run 16. Without this bound the test could
        // pass although dual prime was hardly ever chosen.
        EXPECT_GE(dual_prime, 8) << "field pictures " << field_pictures;
    }
}

// ---------------------------------------------------------------------------
// Picture loop

TEST(EstimateMotion, IntraPictureMarksEveryMacroblockIntraAndWritesOneDotPerRow)
{
    for (const int32_t field_pictures : {0, 1}) {
        EncoderState s = picture_state({.geometry = {.width = 48, .height = 64, .field_pictures = field_pictures},
                                        .picture_coding_type = I_TYPE,
                                        .picture_structure = field_pictures ? TOP_FIELD : FRAME_PICTURE});
        // The marks have to be set before the loop runs, since an intra picture may change the
        // type of a record and none of the other checked fields.
        s.mb_info.assign(s.mb_info.size(), marked_record());

        show_diagnostics_on_stderr(s);
        testing::internal::CaptureStderr();
        run_estimate_motion(s, 0, 0, 0, 0);
        // 64 lines give four rows in the frame picture and two in the field picture.
        const std::string rows(static_cast<size_t>(s.picture_mb_height), '.');
        EXPECT_EQ(testing::internal::GetCapturedStderr(), rows + "\n");
        for (const MacroblockInfo& mbi : s.mb_info)
            expect_only_type_changed(mbi, MB_INTRA);
    }
}
