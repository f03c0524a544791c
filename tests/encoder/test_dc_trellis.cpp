/*
 * Tests choose_dc_levels, which picks quantised DC levels by weighing squared error against the
 * bits of the coded differences. Its result is held against an independent brute-force search over
 * small slices, using the same quantiser and bit tables. Further tests show that the two colour
 * differences use separate Lagrangians, that slices do not influence one another and that levels
 * stay within range. Blocks are laid out six to a macroblock: four luminance, then Cb, then Cr.
 */
#include "encoder/search/dc_trellis.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "encoder/stream/coefficient_writer.h"
#include "encoder/search/rdo_quantise.h"

namespace {

constexpr int32_t blocks_per_macroblock = 6;

// Squared error + LAMBDA x bits of one component's levels in one slice.
double slice_cost(const std::vector<int32_t>& coefficients, const std::vector<int32_t>& levels,
                  DcSizeTable table, int32_t precision, double lambda)
{
    // A level's bits depend on the level before it, so the blocks cannot be priced separately.
    // Levels 5 and 7 are charged as differences 5 and 2, and changing the first alters both
    // charges. The predictor starts at 0, as at the start of a slice.
    double cost = 0.0;
    int32_t predictor = 0;
    for (size_t i = 0; i < levels.size(); ++i) {
        const double d = coefficients[i] - dequantised_intra_dc(levels[i], precision);
        cost += d * d + lambda * dc_difference_bits(table, levels[i] - predictor);
        predictor = levels[i];
    }
    return cost;
}

// The cheapest levels among the three around each nearest one, by trying
// every combination.
double cheapest_cost(const std::vector<int32_t>& coefficients, DcSizeTable table, int32_t precision, double lambda)
{
    std::vector<int32_t> levels(coefficients.size());
    double best = std::numeric_limits<double>::infinity();
    // Three choices per block: 3^2 = 9 for a chrominance pair, 3^8 = 6561 for eight luminance
    // blocks. The count fits int32_t up to 19 blocks, so this search suits short slices only.
    int32_t combinations = 1;
    for (size_t i = 0; i < coefficients.size(); ++i)
        combinations *= 3;
    // Reads c as a base 3 number with one digit per block, where digits 0, 1 and 2 stand for
    // offsets -1, 0 and +1. For two blocks c = 5 has the digits 2 and 1, so the first level goes
    // up by one and the second stays at the nearest.
    for (int32_t c = 0; c < combinations; ++c) {
        int32_t digits = c;
        for (size_t i = 0; i < coefficients.size(); ++i, digits /= 3)
            levels[i] = quantise_intra_dc_level(coefficients[i], precision) + digits % 3 - 1;
        best = std::min(best, slice_cost(coefficients, levels, table, precision, lambda));
    }
    return best;
}

struct TrellisCase {
    const char* name;
    int32_t precision;
    double lambda;
};

// The Lagrangians are matched to the step size. One step is 8 at precision 0 and 2 at precision 2,
// with squares 64 and 4, so 60 and 4 make a bit worth about one step of error and leave a real
// choice to be made.
const TrellisCase trellis_cases[] = {
    {"nearestLevelsAtLambdaZero", 0, 0.0},
    {"eightBitsCoarseTradeOff", 0, 60.0},
    {"tenBitsFineTradeOff", 2, 4.0},
};

class DcTrellis : public testing::TestWithParam<TrellisCase> {};

// Two macroblocks in one slice: eight luminance blocks, two of each colour
// difference; a smooth ramp with noise, so that moving a level can pay.
TEST_P(DcTrellis, FindsTheCheapestLevelsOfEverySlice)
{
    const TrellisCase& c = GetParam();
    // The fixed seed keeps runs repeatable. The distribution's algorithm is left to the standard
    // library, so the coefficients can differ between platforms; comparing with a search instead
    // of stored levels allows for that.
    std::mt19937 random(7);
    std::uniform_int_distribution<int32_t> noise(-9, 9);
    std::vector<int32_t> coefficients(2 * blocks_per_macroblock);
    // The cast keeps the sum signed, since the noise can be negative. Values run from 31 to 82,
    // far from the ends of the DC range, so the search needs no clamping to stay comparable.
    for (size_t i = 0; i < coefficients.size(); ++i)
        coefficients[i] = 40 + 3 * static_cast<int32_t>(i) + noise(random);
    // The output is sized by the caller, one level per coefficient.
    std::vector<int16_t> levels(coefficients.size());
    // Each colour difference with its own trade-off.
    const double cb_lambda = 2.0 * c.lambda;
    // Three different multipliers, so that using one component's Lagrangian for another gives a
    // cost that no longer matches the minimum.
    const double cr_lambda = 3.0 * c.lambda;
    const DcTrellisCoding coding{2, 1, c.precision, c.lambda, cb_lambda, cr_lambda};
    choose_dc_levels(coefficients, coding, levels);

    std::vector<int32_t> luma_coefficients, luma_levels;
    // The luminance blocks of both macroblocks form a single prediction chain: block 6 is
    // predicted from block 3, passing over the chrominance blocks 4 and 5.
    for (const size_t i : {0, 1, 2, 3, 6, 7, 8, 9}) {
        luma_coefficients.push_back(coefficients[i]);
        luma_levels.push_back(levels[i]);
    }
    // Costs are compared and not levels, because different levels may tie for the minimum.
    EXPECT_DOUBLE_EQ(slice_cost(luma_coefficients, luma_levels, DcSizeTable::luminance, c.precision, c.lambda),
                     cheapest_cost(luma_coefficients, DcSizeTable::luminance, c.precision, c.lambda));
    // Cb is at 4 and 10, Cr at 5 and 11. Each is a chain of its own with its own predictor.
    for (const size_t first : {4, 5}) {
        const double lambda = first == 4 ? cb_lambda : cr_lambda;
        const std::vector<int32_t> chroma_coefficients{coefficients[first], coefficients[first + 6]};
        const std::vector<int32_t> chroma_levels{levels[first], levels[first + 6]};
        EXPECT_DOUBLE_EQ(
            slice_cost(chroma_coefficients, chroma_levels, DcSizeTable::chrominance, c.precision, lambda),
            cheapest_cost(chroma_coefficients, DcSizeTable::chrominance, c.precision, lambda))
            << (first == 4 ? "Cb" : "Cr");
    }
    // Without a price on bits, only the error counts. This also settles ties: a coefficient
    // halfway between two levels must go the way quantise_intra_dc_level rounds it.
    if (c.lambda == 0.0) {
        for (size_t i = 0; i < coefficients.size(); ++i)
            EXPECT_EQ(levels[i], quantise_intra_dc_level(coefficients[i], c.precision)) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(TradeOffs, DcTrellis, testing::ValuesIn(trellis_cases),
                         [](const testing::TestParamInfo<TrellisCase>& info) { return info.param.name; });

// Cb and Cr each take their own Lagrangian: none keeps the nearest levels,
// a large one moves some of them.
TEST(DcTrellis, EachColourDifferenceTakesItsOwnTradeOff)
{
    std::mt19937 random(11);
    std::uniform_int_distribution<int32_t> noise(-12, 12);
    const int32_t macroblocks = 8;
    std::vector<int32_t> coefficients(macroblocks * blocks_per_macroblock);
    for (size_t i = 0; i < coefficients.size(); ++i)
        coefficients[i] = 100 + noise(random);
    // Counts the levels of one component that differ from the nearest ones, stepping a whole
    // macroblock at a time from the block index given. Precision 0 here must match the one passed
    // to choose_dc_levels below.
    const auto moved = [&](const std::vector<int16_t>& levels, size_t block) {
        int32_t count = 0;
        for (size_t i = block; i < levels.size(); i += blocks_per_macroblock)
            count += levels[i] != quantise_intra_dc_level(coefficients[i], 0);
        return count;
    };
    // Run both ways round, so that a mix-up of Cb and Cr cannot pass by chance.
    for (const bool cb_free : {true, false}) {
        std::vector<int16_t> levels(coefficients.size());
        const double cb_lambda = cb_free ? 0.0 : 1000.0;
        const double cr_lambda = cb_free ? 1000.0 : 0.0;
        choose_dc_levels(coefficients, DcTrellisCoding{macroblocks, 1, 0, 0.0, cb_lambda, cr_lambda}, levels);
        EXPECT_EQ(moved(levels, cb_free ? 4 : 5), 0) << (cb_free ? "Cb" : "Cr") << " at Lagrangian 0";
        // At precision 0 a nearest level is at most 4 off, and moving it by one makes that at most
        // 12. The added error is no more than 144 - 16 = 128, so a single saved bit worth 1000
        // always outweighs it.
        EXPECT_GT(moved(levels, cb_free ? 5 : 4), 0) << (cb_free ? "Cr" : "Cb") << " at Lagrangian 1000";
    }
}

TEST(DcTrellis, EverySliceStartsFromTheResetPredictorAndLevelsStayInRange)
{
    // Two slices of one macroblock, black then white at every precision: the
    // second slice owes nothing to the first, no level leaves the decoder's
    // range however large the Lagrangian.
    for (int32_t precision = 0; precision <= 2; ++precision) {
        // The coefficients lie at the two ends of the range, where one of the neighbouring levels
        // falls outside it. At precision 0, -1024 gives level -128, and its lower neighbour -129
        // must not be chosen.
        std::vector<int32_t> coefficients(2 * blocks_per_macroblock, -1024);
        std::fill(coefficients.begin() + blocks_per_macroblock, coefficients.end(), 1016);
        std::vector<int16_t> levels(coefficients.size());
        choose_dc_levels(coefficients, DcTrellisCoding{1, 2, precision, 1e6, 1e6, 1e6}, levels);
        // 128, 256 and 512 for precisions 0 to 2. The range is not symmetrical: -limit is allowed
        // and +limit is not, hence GE below and LT above.
        const int32_t limit = 128 << precision;
        for (size_t i = 0; i < levels.size(); ++i) {
            EXPECT_GE(levels[i], -limit) << precision << " " << i;
            EXPECT_LT(levels[i], limit) << precision << " " << i;
        }
        // Codes the white macroblock as a slice of its own. Equal levels mean that its predictor
        // was reset in the joint run; carrying over the black level would change the differences
        // and, with so large a Lagrangian, could change the choice.
        std::vector<int16_t> alone(blocks_per_macroblock);
        choose_dc_levels(std::vector<int32_t>(coefficients.begin() + blocks_per_macroblock, coefficients.end()),
                         DcTrellisCoding{1, 1, precision, 1e6, 1e6, 1e6}, alone);
        EXPECT_TRUE(std::equal(alone.begin(), alone.end(), levels.begin() + blocks_per_macroblock)) << precision;
    }
}

}  // namespace
