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

// The exact luma of flat colours at both ends of the range, a primary and a
// grey that a truncating or 256-based conversion would put one step off.
TEST(StudioLumaOf, FlatColoursGiveTheirStudioLevels)
{
    struct Case {
        uint8_t r, g, b, luma;
    };
    for (const Case& c : {Case{255, 255, 255, 235}, Case{0, 0, 0, 16}, Case{255, 0, 0, 81}, Case{0, 255, 0, 145},
                          Case{0, 0, 255, 41}, Case{128, 128, 128, 126}}) {
        RgbPicture picture;
        picture.width = 3;
        picture.height = 2;
        for (int i = 0; i < 6; ++i)
            picture.rgb.insert(picture.rgb.end(), {c.r, c.g, c.b});
        EXPECT_EQ(StudioLumaOf(picture), std::vector<uint8_t>(6, c.luma)) << int(c.r) << "," << int(c.g) << ","
                                                                           << int(c.b);
    }
}

}  // namespace
