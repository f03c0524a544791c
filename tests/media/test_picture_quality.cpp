// Luma PSNR on planes whose values can be worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "media/picture_quality.h"

namespace {

PlaneView view(const std::vector<uint8_t>& samples, int width, int height, std::ptrdiff_t stride)
{
    return {samples.data(), width, height, stride};
}

std::vector<uint8_t> noise_plane(int width, int height, unsigned seed)
{
    std::mt19937 generator(seed);
    std::vector<uint8_t> plane(static_cast<size_t>(width) * height);
    for (uint8_t& s : plane)
        s = static_cast<uint8_t>(generator());
    return plane;
}

TEST(LumaPsnr, EqualPlanesAreInfinitelyClose)
{
    const std::vector<uint8_t> a = noise_plane(16, 8, 1);
    EXPECT_EQ(LumaPsnr(view(a, 16, 8, 16), view(a, 16, 8, 16)), std::numeric_limits<double>::infinity());
}

// Every sample off by 2: mean squared error 4, so 10 log10(65025 / 4).
TEST(LumaPsnr, AConstantErrorGivesItsKnownValue)
{
    const std::vector<uint8_t> a(20 * 10, 100);
    const std::vector<uint8_t> b(20 * 10, 102);
    EXPECT_NEAR(LumaPsnr(view(a, 20, 10, 20), view(b, 20, 10, 20)), 10 * std::log10(65025.0 / 4.0), 1e-9);
}

// Only WIDTH samples of each row count: what lies beyond in the stride is
// not part of the picture.
TEST(LumaPsnr, SamplesBeyondTheWidthAreNotCompared)
{
    std::vector<uint8_t> a(8 * 4, 50);
    std::vector<uint8_t> b(8 * 4, 50);
    for (int y = 0; y < 4; ++y)
        b[static_cast<size_t>(y) * 8 + 7] = 0;
    EXPECT_EQ(LumaPsnr(view(a, 6, 4, 8), view(b, 6, 4, 8)), std::numeric_limits<double>::infinity());
    b[0] = 49;
    EXPECT_NEAR(LumaPsnr(view(a, 6, 4, 8), view(b, 6, 4, 8)), 10 * std::log10(65025.0 * 24), 1e-9);
}

}  // namespace
