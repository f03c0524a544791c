// Logos brought to the shape a 4:3 screen shows them.
#include <gtest/gtest.h>

#include "media/display_shape.h"

namespace {

RgbPicture picture_of(int width, int height, auto colour_at)
{
    RgbPicture p;
    p.Resize(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                p.Row(y)[3 * x + c] = colour_at(x, y, c);
    return p;
}

TEST(DisplayAspect, PalAndNtscLogosGetTheirScreenWidths)
{
    EXPECT_EQ(DisplayWidthOf(576), 768);
    EXPECT_EQ(DisplayWidthOf(480), 640);
    const RgbPicture pal = ToDisplayAspect(picture_of(720, 576, [](int, int, int) { return uint8_t{9}; }));
    EXPECT_EQ(pal.width, 768);
    EXPECT_EQ(pal.height, 576);
    const RgbPicture ntsc = ToDisplayAspect(picture_of(720, 480, [](int, int, int) { return uint8_t{9}; }));
    EXPECT_EQ(ntsc.width, 640);
    EXPECT_EQ(ntsc.height, 480);
}

// A flat colour stays flat (the weights sum to one, edges repeat outwards),
// and each line is resampled on its own.
TEST(DisplayAspect, FlatAreasAndLinesStayAsTheyAre)
{
    const RgbPicture source =
        picture_of(90, 4, [](int, int y, int c) { return static_cast<uint8_t>(40 * y + 10 * c + 5); });
    for (int width : {96, 80, 45}) {
        const RgbPicture out = ResampleWidth(source, width);
        ASSERT_EQ(out.width, width);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < 3; ++c)
                    ASSERT_EQ(out.Row(y)[3 * x + c], 40 * y + 10 * c + 5) << width << " " << x << "," << y;
    }
}

// A ramp stays a ramp: sample x of the output lies at x / scale of the input.
TEST(DisplayAspect, ARampIsResampledAtTheRightPlaces)
{
    const RgbPicture ramp = picture_of(120, 1, [](int x, int, int) { return static_cast<uint8_t>(2 * x); });
    const RgbPicture wider = ResampleWidth(ramp, 128);
    for (int x = 8; x < 120; ++x) {
        const double centre = (x + 0.5) * 120.0 / 128.0 - 0.5;
        EXPECT_NEAR(wider.Row(0)[3 * x], 2 * centre, 1.0) << x;
    }
}

}  // namespace
