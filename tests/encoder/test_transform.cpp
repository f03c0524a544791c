/*
 * Checks the 8 x 8 forward and inverse DCT against a slow reference computed straight from the
 * cosine definition, and pins down rounding and saturation. Both transforms work in place on a
 * block's 64 values, so a test that needs the input afterwards keeps a copy. The random blocks
 * come from generators with fixed seeds, which makes each run repeat the same data. Forward
 * results have to be correctly rounded, while inverse results may be one off the exact value.
 */
#include "encoder/dsp/transform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <random>

#include "encoder/core/encoder_state.h"

namespace {

class Transforms : public testing::Test {
protected:
    EncoderState s;
};

CoefficientBlock constant_block(int16_t value)
{
    CoefficientBlock block;
    for (int i = 0; i < 64; ++i)
        block[i] = value;
    return block;
}

// The generator is taken by reference so that its state moves on and successive blocks differ.
// Both limits are included.
CoefficientBlock random_block(std::mt19937& random, int lowest, int highest)
{
    std::uniform_int_distribution<int> values(lowest, highest);
    CoefficientBlock block;
    for (int i = 0; i < 64; ++i)
        block[i] = static_cast<int16_t>(values(random));
    return block;
}

// One factor of the separable transform. The scales sqrt(1/8) and 1/2 make it orthonormal, so the
// DC coefficient is the sum of the 64 samples divided by 8.
long double basis(int frequency, int position)
{
    const long double pi = 3.141592653589793238462643383279502884L;
    const long double scale = frequency == 0 ? std::sqrt(0.125L) : 0.5L;
    return scale * std::cos((2 * position + 1) * frequency * pi / 16);
}

// The orthonormal 8 x 8 DCT in extended precision, straight from its
// definition: coefficient [v][u] at element 8v + u.
long double exact_dct(const CoefficientBlock& e, int v, int u)
{
    long double sum = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            sum += basis(v, y) * basis(u, x) * e[8 * y + x];
    return sum;
}

// The basis is orthonormal, so the inverse uses the same factors and sums over the frequencies
// instead of the positions.
long double exact_idct(const CoefficientBlock& f, int y, int x)
{
    long double sum = 0;
    for (int v = 0; v < 8; ++v)
        for (int u = 0; u < 8; ++u)
            sum += basis(v, y) * basis(u, x) * f[8 * v + u];
    return sum;
}

}  // namespace

TEST_F(Transforms, ConstantBlockHasOnlyDc)
{
    for (int v = -255; v <= 255; ++v) {
        CoefficientBlock block = constant_block(static_cast<int16_t>(v));
        forward_dct(block.value);
        // 64 samples of v sum to 64v, and an eighth of that is 8v.
        ASSERT_EQ(block[0], 8 * v);
        for (int i = 1; i < 64; ++i)
            ASSERT_EQ(block[i], 0) << "value " << v << " coefficient " << i;
    }
}

TEST_F(Transforms, DcOfExactlyPlusOrMinusOneHalfRoundsDown)
{
    for (const int16_t one : {1, -1}) {
        // Four samples of one sum to 4, which makes a DC of exactly 4 / 8. A half goes to 0 and
        // minus a half to -1. The positions differ because the result must not depend on where the
        // errors lie.
        for (const auto& positions : {std::array{0, 1, 2, 3}, std::array{0, 7, 56, 63}, std::array{9, 18, 27, 36}}) {
            CoefficientBlock block;
            for (int p : positions)
                block[p] = one;
            forward_dct(block.value);
            EXPECT_EQ(block[0], one == 1 ? 0 : -1) << "errors of " << one << " from position " << positions[0];
        }
    }
}

TEST_F(Transforms, ForwardDctMatchesTheDefinitionForRandomBlocks)
{
    std::mt19937 random(1);
    for (int n = 0; n < 200; ++n) {
        const CoefficientBlock source = random_block(random, -255, 255);
        CoefficientBlock block = source;
        forward_dct(block.value);
        // A correctly rounded result is at most 0.5 from the exact one. The small excess allows
        // for the error of the reference.
        for (int v = 0; v < 8; ++v)
            for (int u = 0; u < 8; ++u)
                ASSERT_NEAR(block[8 * v + u], exact_dct(source, v, u), 0.500001L) << "[" << v << "][" << u << "]";
    }
}

TEST_F(Transforms, InverseDctOfDcOnlyBlocks)
{
    // A lone DC gives every sample DC / 8, with halves rounded up: 4 becomes 1 and -4 becomes 0,
    // while -5 is -0.625 and becomes -1. 2047 would round to 256 and is held at 255.
    const struct {
        int16_t dc;
        int16_t sample;
    } cases[] = {{0, 0},  {1024, 128}, {-2048, -256}, {8, 1},  {4, 1},
                 {3, 0},  {-4, 0},     {-5, -1},      {2047, 255}};
    for (const auto& c : cases) {
        CoefficientBlock block;
        block[0] = c.dc;
        inverse_dct(block.value);
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ(block[i], c.sample) << "DC " << c.dc << " sample " << i;
    }
}

// [0][0] = 3 and [4][0] = 1 give exact samples of 0.375 ± 0.125: lines 0, 3,
// 4 and 7 are 0.5 and round up to 1, the others 0.25 and round to 0.
TEST_F(Transforms, InverseDctRoundsHalvesUp)
{
    CoefficientBlock block;
    block[0] = 3;
    block[32] = 1;
    inverse_dct(block.value);
    const int16_t line_value[8] = {1, 0, 0, 1, 1, 0, 0, 1};
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(block[i], line_value[i / 8]) << "sample " << i;
}

TEST_F(Transforms, InverseDctStaysWithinOneOfTheDefinition)
{
    std::mt19937 random(2);
    for (int n = 0; n < 200; ++n) {
        CoefficientBlock coefficients = random_block(random, -255, 255);
        forward_dct(coefficients.value);
        // Thin the block out so that both the full and the short row and
        // column paths are taken.
        for (int i = 1; i < 64; ++i)
            if ((random() & 3) == 0)
                coefficients[i] = 0;
        CoefficientBlock block = coefficients;
        inverse_dct(block.value);
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                // The inverse saturates its samples to -256..255, so the reference is clamped in
                // the same way before the two are compared.
                const long double exact = std::clamp(exact_idct(coefficients, y, x), -256.0L, 255.0L);
                ASSERT_LE(std::abs(block[8 * y + x] - exact), 1.0L) << "sample " << y << "," << x;
            }
        }
    }
}

TEST_F(Transforms, ForwardThenInverseReturnsTheErrorWithinOne)
{
    std::mt19937 random(3);
    for (int n = 0; n < 5000; ++n) {
        const CoefficientBlock source = random_block(random, -255, 255);
        CoefficientBlock block = source;
        forward_dct(block.value);
        inverse_dct(block.value);
        // Rounding the coefficients and then the samples may move a value by one, so equality is
        // not required.
        for (int i = 0; i < 64; ++i)
            ASSERT_LE(std::abs(block[i] - source[i]), 1) << "block " << n << " sample " << i;
    }
}

TEST_F(Transforms, ExtremeCoefficientsSaturateWithoutOverflowFaults)
{
    std::mt19937 random(4);
    for (int n = 0; n < 1000; ++n) {
        // Odd rounds use the 12-bit coefficient range, even ones the whole int16_t range. In both,
        // the output has to stay within -256..255.
        CoefficientBlock block = random_block(random, n % 2 ? -2048 : -32768, n % 2 ? 2047 : 32767);
        inverse_dct(block.value);
        for (int i = 0; i < 64; ++i) {
            ASSERT_GE(block[i], -256);
            ASSERT_LE(block[i], 255);
        }
    }
}
