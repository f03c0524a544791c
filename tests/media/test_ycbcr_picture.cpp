// Y'CbCr pictures shown in RGB: colours made with the encoder's studio-range
// BT.601 conversion come back as they went in, and the half-size colour
// planes are interpolated where MPEG-2 sites them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "media/ycbcr_picture.h"

namespace {

struct Colour {
    int r, g, b;
};

// The forward conversion of studio-range BT.601, rounded to the nearest.
void to_ycbcr(const Colour& c, uint8_t& y, uint8_t& cb, uint8_t& cr)
{
    const double luma = 0.299 * c.r + 0.587 * c.g + 0.114 * c.b;
    y = static_cast<uint8_t>(std::lround(luma * 219.0 / 256.0 + 16.0));
    cb = static_cast<uint8_t>(std::lround((c.b - luma) / 1.772 * 224.0 / 256.0 + 128.0));
    cr = static_cast<uint8_t>(std::lround((c.r - luma) / 1.402 * 224.0 / 256.0 + 128.0));
}

YCbCrPicture flat(const Colour& colour, int width, int height)
{
    YCbCrPicture picture;
    picture.Allocate(width, height);
    uint8_t y, cb, cr;
    to_ycbcr(colour, y, cb, cr);
    std::fill(picture.y.begin(), picture.y.end(), y);
    std::fill(picture.cb.begin(), picture.cb.end(), cb);
    std::fill(picture.cr.begin(), picture.cr.end(), cr);
    return picture;
}

class FlatColour : public testing::TestWithParam<Colour> {};

// Two 8-bit roundings on the way: a step of 256/219 in luma and of
// 256/224 x 1.4 in the colour differences gives at most 3 back.
TEST_P(FlatColour, ComesBackWithinTheRoundingOfItsSamples)
{
    const Colour colour = GetParam();
    const RgbPicture rgb = ToRgbPicture(flat(colour, 5, 3));
    ASSERT_EQ(rgb.width, 5);
    ASSERT_EQ(rgb.height, 3);
    ASSERT_EQ(rgb.rgb.size(), 5u * 3u * 3u);
    for (size_t i = 0; i < rgb.rgb.size(); i += 3) {
        EXPECT_NEAR(rgb.rgb[i], colour.r, 3) << i;
        EXPECT_NEAR(rgb.rgb[i + 1], colour.g, 3) << i;
        EXPECT_NEAR(rgb.rgb[i + 2], colour.b, 3) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, FlatColour,
                         testing::Values(Colour{0, 0, 0}, Colour{255, 255, 255}, Colour{128, 128, 128},
                                         Colour{255, 0, 0}, Colour{0, 255, 0}, Colour{0, 0, 255},
                                         Colour{200, 120, 40}));

TEST(YCbCrPicture, StudioBlackAndWhiteAreTheEndsOfTheRange)
{
    YCbCrPicture picture;
    picture.Allocate(2, 2);
    picture.y = {16, 235, 0, 255};
    const RgbPicture rgb = ToRgbPicture(picture);
    EXPECT_EQ(std::vector<uint8_t>(rgb.rgb.begin(), rgb.rgb.begin() + 3), (std::vector<uint8_t>{0, 0, 0}));
    EXPECT_EQ(rgb.rgb[3], 255);
    // Below black and above white are clipped.
    EXPECT_EQ(rgb.rgb[6], 0);
    EXPECT_EQ(rgb.rgb[9], 255);
}

// Cr alone varies: on even columns the sample itself, on odd columns the
// mean of its two neighbours; vertically three quarters of the nearer line.
TEST(YCbCrPicture, ColourPlanesAreInterpolatedAtTheirSites)
{
    YCbCrPicture picture;
    picture.Allocate(4, 4);
    std::fill(picture.y.begin(), picture.y.end(), 126);
    picture.cr = {128, 168,   // line between picture lines 0 and 1
                  128, 128};  // line between picture lines 2 and 3
    const RgbPicture rgb = ToRgbPicture(picture);
    const auto red = [&](int x, int y) { return int(rgb.Row(y)[3 * x]); };
    const int grey = red(0, 0);
    EXPECT_EQ(red(0, 1), grey);
    EXPECT_GT(red(2, 0), grey);
    EXPECT_NEAR(red(1, 0) - grey, (red(2, 0) - grey) / 2, 1);
    EXPECT_NEAR(red(2, 1) - grey, (red(2, 0) - grey) * 3 / 4, 1);
    EXPECT_NEAR(red(2, 2) - grey, (red(2, 0) - grey) / 4, 1);
    EXPECT_EQ(red(2, 3), grey);
}

}  // namespace
