/*
 * Tests the rate-distortion quantiser for intra blocks from the bottom up. Predicted code lengths
 * are first compared with the bits the real writers emit, for single codes and then for whole
 * blocks, because the quantiser's choices are only as good as these predictions. Its reported bits
 * and error are then recomputed from the levels it chose, its total cost is compared with simpler
 * quantisers, and the two extremes of lambda are checked. Random inputs come from fixed seeds, so
 * a failing trial can be repeated.
 */
#include "encoder/search/rdo_quantise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>

#include "encoder/stream/bit_writer.h"
#include "encoder/core/encoder_state.h"
#include "encoder/stream/coefficient_writer.h"
#include "tests/support/stream_capture.h"

namespace {

// A weight of 16 cancels the 16 in the quantiser formula, so the quotient is simply the
// coefficient divided by mquant.
constexpr uint8_t flat_matrix_16[64] = {
    16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16,
    16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16,
    16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16,
};

// The default intra matrix of the video standard, raster order.
constexpr uint8_t default_intra_matrix[64] = {
    8,  16, 19, 22, 26, 27, 29, 34, 16, 16, 22, 24, 27, 29, 34, 37, 19, 22, 26, 27, 29, 34,
    34, 38, 22, 22, 26, 27, 29, 34, 37, 40, 22, 26, 27, 29, 32, 35, 40, 48, 26, 27, 29, 32,
    35, 40, 48, 58, 26, 27, 29, 34, 38, 46, 56, 69, 27, 29, 35, 38, 46, 56, 69, 83,
};

class RdoQuantiseTest : public testing::Test {
protected:
    // Measures a write as the difference of two stream positions, so the stream can keep growing
    // across thousands of calls without a reset.
    template <typename Write>
    int32_t bits_of_call(Write write)
    {
        const int32_t before = bits_written(s);
        write();
        return bits_written(s) - before;
    }

    EncoderState s;
    StreamCapture capture{s};
};

// Coefficients of a photograph-like block: a DC in the sample range and AC
// magnitudes falling with frequency, now and then a large one.
void random_coefficients(std::mt19937& random, int16_t* block)
{
    std::normal_distribution<double> normal(0.0, 1.0);
    std::uniform_int_distribution<int32_t> dc(0, 2040);
    block[0] = static_cast<int16_t>(dc(random));
    // Drawn once per block, so some blocks are nearly empty after quantisation and others keep
    // many levels.
    const double spread = std::uniform_real_distribution<double>(5.0, 400.0)(random);
    for (int32_t i = 1; i < 64; ++i) {
        // Integer division gives the row and the remainder the column: index 1 has frequency 2,
        // index 63 has 1 + 7 + 7 = 15.
        const double frequency = 1.0 + i / 8 + i % 8;
        block[i] = static_cast<int16_t>(std::clamp(std::lround(normal(random) * spread / frequency), -2040L, 2040L));
    }
}

int64_t squared_error(const int16_t* coefficients, const int16_t* levels, const IntraBlockCoding& coding)
{
    int64_t error = coefficients[0] - dequantised_intra_dc(levels[0], coding.intra_dc_precision);
    // The DC has its own dequantiser, which depends on the precision and not on mquant or the
    // matrix, so it is handled outside the loop.
    error *= error;
    for (int32_t i = 1; i < 64; ++i) {
        const int64_t d = coefficients[i] - dequantised_intra_ac(levels[i], coding.intra_matrix[i], coding.mquant);
        error += d * d;
    }
    return error;
}

TEST_F(RdoQuantiseTest, LengthsEqualWhatTheWritersProduce)
{
    for (int32_t table = 0; table < 2; ++table)
        for (int32_t run = 0; run < 64; ++run)
            for (int32_t level = -2047; level <= 2047; ++level) {
                // A zero level has no code of its own; zeros are expressed by the run. Magnitudes
                // up to 50 are all tried, larger ones only at multiples of 97, up to 2037, to keep
                // the number of combinations down.
                if (level == 0 || (std::abs(level) > 50 && level % 97 != 0))
                    continue;
                ASSERT_EQ(coefficient_bits(run, level, table),
                          bits_of_call([&] { write_coefficient(s, run, level, table); }))
                    << run << "/" << level << " table " << table;
            }
    // Unlike a coefficient level, a DC difference of zero does have a code, so it is included.
    for (int32_t difference = -2047; difference <= 2047; ++difference) {
        ASSERT_EQ(dc_difference_bits(DcSizeTable::luminance, difference),
                  bits_of_call([&] { write_dc_difference(s, DcSizeTable::luminance, difference); }));
        ASSERT_EQ(dc_difference_bits(DcSizeTable::chrominance, difference),
                  bits_of_call([&] { write_dc_difference(s, DcSizeTable::chrominance, difference); }));
    }
}

TEST_F(RdoQuantiseTest, BlockBitsEqualWhatTheBlockCoderWrites)
{
    std::mt19937 random(16);
    std::uniform_int_distribution<int32_t> small(-3, 3);
    std::uniform_int_distribution<int32_t> any(-2047, 2047);
    std::uniform_int_distribution<int32_t> percent(0, 99);
    for (int32_t trial = 0; trial < 4000; ++trial) {
        // The low two bits of the trial number and its remainder by 3 run through all 12
        // combinations of table, scan and component every 12 trials.
        s.intra_vlc_format = trial & 1;
        s.alternate_scan = (trial >> 1) & 1;
        const int32_t cc = trial % 3;
        // A density per block rather than a fixed one gives both long zero runs and crowded
        // blocks.
        const int32_t density = percent(random);
        CoefficientBlock block;
        block[0] = static_cast<int16_t>(std::uniform_int_distribution<int32_t>(0, 2047)(random));
        for (int32_t i = 1; i < 64; ++i)
            if (percent(random) < density)
                block[i] = static_cast<int16_t>(percent(random) < 5 ? any(random) : small(random));
        // The coder reads this predictor from the state, while intra_block_bits is handed the
        // difference, so both must start from the same value.
        s.dc_predictors.dc_predictor[cc] = std::uniform_int_distribution<int32_t>(0, 2047)(random);
        const int32_t difference = block[0] - s.dc_predictors.dc_predictor[cc];
        const uint8_t* scan = s.alternate_scan ? alternate_scan_order : zigzag_scan;
        ASSERT_EQ(intra_block_bits(block.value, difference, cc, scan, s.intra_vlc_format),
                  bits_of_call([&] { code_intra_block(s, block, cc); }))
            << "trial " << trial;
    }
}

struct RdoCase {
    const uint8_t* matrix;
    int32_t mquant;
    int32_t intra_dc_precision;
    int32_t intra_vlc_format;
    bool alternate_scan;
};

// The scales run from 1 to 112, covering fine and very coarse steps, with both tables, both scans
// and DC precisions 0 to 2.
const RdoCase rdo_cases[] = {
    {flat_matrix_16, 2, 0, 0, false},  {flat_matrix_16, 16, 0, 1, false}, {flat_matrix_16, 62, 1, 0, true},
    {default_intra_matrix, 8, 2, 1, false}, {default_intra_matrix, 112, 0, 0, false},
    {flat_matrix_16, 1, 2, 1, false},
};

IntraBlockCoding coding_of(const RdoCase& c)
{
    IntraBlockCoding coding;
    coding.intra_matrix = c.matrix;
    coding.scan = c.alternate_scan ? alternate_scan_order : zigzag_scan;
    coding.mquant = c.mquant;
    coding.intra_dc_precision = c.intra_dc_precision;
    coding.intra_vlc_format = c.intra_vlc_format;
    return coding;
}

TEST_F(RdoQuantiseTest, ReportedBitsAndErrorAreThoseOfTheChosenLevels)
{
    std::mt19937 random(7);
    for (const RdoCase& c : rdo_cases) {
        const IntraBlockCoding coding = coding_of(c);
        // Squared error grows with the square of the step size, so lambda is scaled by mquant
        // squared to keep the balance between error and bits similar across cases. At mquant 8 the
        // values are 0, 6.4 and 64.
        for (const double lambda : {0.0, 0.1 * c.mquant * c.mquant, 1.0 * c.mquant * c.mquant}) {
            for (int32_t trial = 0; trial < 300; ++trial) {
                int16_t coefficients[64];
                int16_t levels[64];
                random_coefficients(random, coefficients);
                const RdoBlock result = rdo_quantise_intra_block(coefficients, levels, coding, lambda);
                ASSERT_EQ(result.ac_bits, intra_ac_bits(levels, coding.scan, coding.intra_vlc_format));
                // The reported distortion includes the DC error, although ac_bits leaves out the
                // DC code.
                ASSERT_EQ(result.distortion, squared_error(coefficients, levels, coding));
                // The DC level is not part of the optimisation; it is the plain quantised value
                // whatever lambda is.
                ASSERT_EQ(levels[0], quantise_intra_dc_level(coefficients[0], coding.intra_dc_precision));
            }
        }
    }
}

// Against every block a simple rounding quantiser makes (nearest level, or
// that level one step towards zero, or zero), the chosen levels never cost
// more in distortion + lambda * bits.
TEST_F(RdoQuantiseTest, NoSimplerChoiceOfLevelsCostsLess)
{
    std::mt19937 random(11);
    for (const RdoCase& c : rdo_cases) {
        const IntraBlockCoding coding = coding_of(c);
        const double lambda = 0.15 * c.mquant * c.mquant;
        for (int32_t trial = 0; trial < 300; ++trial) {
            int16_t coefficients[64];
            int16_t levels[64];
            random_coefficients(random, coefficients);
            const RdoBlock best = rdo_quantise_intra_block(coefficients, levels, coding, lambda);
            const double best_cost = static_cast<double>(best.distortion) + lambda * best.ac_bits;
            for (const double rounding : {0.5, 0.375, 0.25, 0.0}) {
                int16_t other[64];
                // Sharing the DC level puts the same DC error on both sides, so the comparison
                // depends on the AC levels alone.
                other[0] = levels[0];
                for (int32_t i = 1; i < 64; ++i) {
                    const double quotient =
                        std::abs(coefficients[i]) * 16.0 / (coding.intra_matrix[i] * coding.mquant);
                    // A coefficient of 90 with weight 16 and mquant 16 gives 5.625: roundings 0.5
                    // and 0.375 yield 6, 0.25 and 0.0 yield 5.
                    const int32_t magnitude = std::min(static_cast<int32_t>(quotient + rounding), 2047);
                    other[i] = static_cast<int16_t>(coefficients[i] < 0 ? -magnitude : magnitude);
                }
                const double cost = static_cast<double>(squared_error(coefficients, other, coding)) +
                                    lambda * intra_ac_bits(other, coding.scan, coding.intra_vlc_format);
                // The small margin absorbs floating-point rounding when both costs are equal.
                ASSERT_LE(best_cost, cost + 1e-6) << "mquant " << c.mquant << " rounding " << rounding;
            }
        }
    }
}

TEST_F(RdoQuantiseTest, ZeroLambdaTakesTheNearestLevelsAndAHugeOneOnlyTheEndOfBlock)
{
    std::mt19937 random(3);
    for (const RdoCase& c : rdo_cases) {
        const IntraBlockCoding coding = coding_of(c);
        int16_t coefficients[64];
        int16_t levels[64];
        random_coefficients(random, coefficients);
        // With lambda zero bits are free, so each level can be judged on its own error.
        rdo_quantise_intra_block(coefficients, levels, coding, 0.0);
        for (int32_t i = 1; i < 64; ++i) {
            const int32_t weight = coding.intra_matrix[i];
            const int32_t x = std::abs(coefficients[i]);
            const int32_t chosen = std::abs(x - std::abs(dequantised_intra_ac(levels[i], weight, c.mquant)));
            // Tries each magnitude up to 64, then every 61st, which is enough to expose a choice
            // that is far off.
            for (int32_t m = 0; m <= 2047; m += (m < 64 ? 1 : 61))
                ASSERT_LE(chosen, std::abs(x - dequantised_intra_ac(m, weight, c.mquant))) << i;
        }
        // At this lambda a single extra bit costs 1e12, while zeroing all 63 AC coefficients adds
        // at most 63 * 2040 * 2040, about 2.6e8. Dropping them all is therefore the cheapest
        // choice.
        const RdoBlock empty = rdo_quantise_intra_block(coefficients, levels, coding, 1e12);
        EXPECT_EQ(empty.ac_bits, end_of_block_bits(coding.intra_vlc_format));
        for (int32_t i = 1; i < 64; ++i)
            EXPECT_EQ(levels[i], 0);
    }
}

}  // namespace
