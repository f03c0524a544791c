#include "logo/picture_fit.h"

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "media/resample.h"

namespace {

RgbPicture flat(int width, int height, uint8_t r, uint8_t g, uint8_t b)
{
    RgbPicture picture;
    picture.width = width;
    picture.height = height;
    for (int i = 0; i < width * height; ++i)
        picture.rgb.insert(picture.rgb.end(), {r, g, b});
    return picture;
}

bool black_row(const RgbPicture& p, int y)
{
    for (size_t i = 0; i < p.RowBytes(); ++i)
        if (p.Row(y)[i] != 0)
            return false;
    return true;
}

bool black_column(const RgbPicture& p, int x)
{
    for (int y = 0; y < p.height; ++y)
        for (int c = 0; c < 3; ++c)
            if (p.Row(y)[3 * x + c] != 0)
                return false;
    return true;
}

// The rows (or columns) of the picture area: first and count.
struct Area {
    int first, count;
};

Area rows_of_picture(const RgbPicture& p)
{
    int first = 0;
    while (first < p.height && black_row(p, first))
        ++first;
    int last = p.height - 1;
    while (last > first && black_row(p, last))
        --last;
    return {first, last - first + 1};
}

Area columns_of_picture(const RgbPicture& p)
{
    int first = 0;
    while (first < p.width && black_column(p, first))
        ++first;
    int last = p.width - 1;
    while (last > first && black_column(p, last))
        --last;
    return {first, last - first + 1};
}

TEST(PictureFit, LetterboxPutsBarsWhereTheAspectLeavesRoom)
{
    struct Case {
        int width, height;
        bool ntsc;
        Area rows, columns;
    };
    // 16:9 in a 4:3 frame: bars above and below; 768 x 432 shown is 720 x 432 stored.
    // A tall picture: bars left and right; 1000 x 2000 in 768 x 576 is 288 x 576 shown, 270 stored.
    for (const Case& k : {Case{1920, 1080, false, {72, 432}, {0, 720}}, Case{1920, 1080, true, {60, 360}, {0, 720}},
                          Case{1000, 2000, false, {0, 576}, {225, 270}}, Case{640, 480, true, {0, 480}, {0, 720}}}) {
        const RgbPicture fitted = FitPicture(flat(k.width, k.height, 200, 150, 100), {FitMode::Letterbox, k.ntsc});
        const std::string name = std::to_string(k.width) + "x" + std::to_string(k.height) + (k.ntsc ? " ntsc" : "");
        ASSERT_EQ(fitted.width, 720) << name;
        ASSERT_EQ(fitted.height, k.ntsc ? 480 : 576) << name;
        const Area rows = rows_of_picture(fitted);
        const Area columns = columns_of_picture(fitted);
        EXPECT_EQ(rows.first, k.rows.first) << name;
        EXPECT_EQ(rows.count, k.rows.count) << name;
        EXPECT_EQ(columns.first, k.columns.first) << name;
        EXPECT_EQ(columns.count, k.columns.count) << name;
        // A flat picture stays flat: the filter's weights add up to one.
        const uint8_t* middle = fitted.Row(fitted.height / 2) + 3 * (fitted.width / 2);
        EXPECT_EQ(middle[0], 200) << name;
        EXPECT_EQ(middle[2], 100) << name;
    }
}

// Left half red, right half blue, each with a 100-pixel band of green at its
// outer edge: crop cuts the bands off equally, stretch keeps them.
RgbPicture banded(int width, int height)
{
    RgbPicture p = flat(width, height, 0, 0, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* px = p.Row(y) + 3 * x;
            if (x < 100 || x >= width - 100)
                px[1] = 255;
            else if (x < width / 2)
                px[0] = 255;
            else
                px[2] = 255;
        }
    return p;
}

TEST(PictureFit, CropCutsTheOverflowEquallyAndStretchKeepsEverything)
{
    // 1920 x 1080 scaled to 576 high is 1024 wide: 128 shown pixels (240
    // source pixels) go on each side, the green bands with them.
    const RgbPicture cropped = FitPicture(banded(1920, 1080), {FitMode::Crop, false});
    ASSERT_EQ(cropped.width, 720);
    ASSERT_EQ(cropped.height, 576);
    EXPECT_EQ(cropped.Row(288)[0], 255);
    EXPECT_EQ(cropped.Row(288)[1], 0);
    EXPECT_EQ(cropped.Row(288)[3 * 719 + 2], 255);
    EXPECT_EQ(cropped.Row(288)[3 * 719 + 1], 0);
    EXPECT_EQ(cropped.Row(288)[3 * 350], 255);  // the halves still meet in the middle
    EXPECT_EQ(cropped.Row(288)[3 * 370 + 2], 255);

    const RgbPicture stretched = FitPicture(banded(1920, 1080), {FitMode::Stretch, true});
    ASSERT_EQ(stretched.width, 720);
    ASSERT_EQ(stretched.height, 480);
    EXPECT_EQ(stretched.Row(240)[1], 255);
    EXPECT_EQ(stretched.Row(240)[3 * 719 + 1], 255);
}

TEST(PictureFit, OnlyTheTwoLogoSizesAreUsedAsTheyAre)
{
    EXPECT_TRUE(IsLogoSize(720, 576));
    EXPECT_TRUE(IsLogoSize(720, 480));
    EXPECT_FALSE(IsLogoSize(768, 576));
    EXPECT_FALSE(IsLogoSize(576, 720));
    EXPECT_EQ(ParseFitMode("letterbox"), FitMode::Letterbox);
    EXPECT_EQ(ParseFitMode("crop"), FitMode::Crop);
    EXPECT_EQ(ParseFitMode("stretch"), FitMode::Stretch);
    EXPECT_FALSE(ParseFitMode("Crop").has_value());
    EXPECT_FALSE(ParseFitMode("none").has_value());
}

TEST(Resample, ReducingAveragesAndEnlargingKeepsEdgesInRange)
{
    // A one-pixel checkerboard reduced by four becomes its average grey.
    RgbPicture checker = flat(64, 64, 0, 0, 0);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            if ((x + y) % 2)
                std::fill(checker.Row(y) + 3 * x, checker.Row(y) + 3 * x + 3, 255);
    const RgbPicture reduced = ResamplePicture(checker, 16, 16);
    for (int y = 2; y < 14; ++y)
        EXPECT_NEAR(reduced.Row(y)[3 * 8], 128, 2) << y;

    // A hard edge enlarged rings, but every sample stays within 0..255 and
    // the far sides keep their values.
    RgbPicture edge = flat(8, 1, 0, 0, 0);
    std::fill(edge.Row(0) + 12, edge.Row(0) + 24, 255);
    const RgbPicture enlarged = ResamplePicture(edge, 64, 1);
    EXPECT_EQ(enlarged.Row(0)[0], 0);
    EXPECT_EQ(enlarged.Row(0)[3 * 63], 255);
}

// A picture far longer one way than the frame (a 64-byte bitmap can declare
// 1 x 120,000,000) is stretched in little memory: its thirds, red, green and
// blue along its length, land in the frame's thirds.
TEST(Resample, LongThinPicturesKeepTheirBandsInTheirPlaces)
{
    constexpr int LENGTH = 3'000'000;
    for (const bool tall : {true, false}) {
        RgbPicture thin = flat(tall ? 1 : LENGTH, tall ? LENGTH : 1, 0, 0, 0);
        for (int i = 0; i < LENGTH; ++i)
            thin.rgb[3 * static_cast<size_t>(i) + static_cast<size_t>(i / (LENGTH / 3))] = 255;
        const RgbPicture stretched = ResamplePicture(thin, 720, 576);
        ASSERT_EQ(stretched.width, 720) << tall;
        ASSERT_EQ(stretched.height, 576) << tall;
        for (int band = 0; band < 3; ++band) {
            // The middle of the band's third, along the picture's length.
            const int at = (2 * band + 1) * (tall ? 576 : 720) / 6;
            const uint8_t* pixel = tall ? stretched.Row(at) + 3 * 360 : stretched.Row(288) + 3 * at;
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(pixel[c], c == band ? 255 : 0) << "tall " << tall << " band " << band << " channel " << c;
        }
    }
}

}  // namespace
