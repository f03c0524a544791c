#include "encoder/input/studio_conversion.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "encoder/core/encoder_state.h"
#include "tests/support/encoder_geometry.h"
#include "tests/support/picture_files.h"
#include "tests/support/stream_check.h"
#include "tests/support/synthetic_photos.h"

namespace {

// A 4:2:0 encoder state of a width x height picture with the logo parameter
// files' colour weights (matrix_coefficients 5) and planes of the frame's size.
std::unique_ptr<EncoderState> make_state(int32_t width, int32_t height)
{
    auto s = std::make_unique<EncoderState>();
    set_up_encoder_geometry(*s, {width, height, 1, 0});
    s->matrix_coefficients = 5;
    s->progressive_frame = 1;
    return s;
}

std::vector<uint8_t> rgb_bytes(const std::vector<Rgb>& pixels)
{
    std::vector<uint8_t> bytes;
    for (const Rgb& p : pixels)
        bytes.insert(bytes.end(), {p.r, p.g, p.b});
    return bytes;
}

uint8_t sample(const EncoderState& s, const FrameStore& store, int component, int32_t x, int32_t y)
{
    const int32_t pitch = component == 0 ? s.frame_width : s.chroma_frame_width;
    return store.planes[component][static_cast<size_t>(y) * static_cast<size_t>(pitch) + static_cast<size_t>(x)];
}

void expect_flat(const EncoderState& s, const FrameStore& store, const uint8_t (&want)[3], const std::string& what)
{
    for (int c = 0; c < 3; ++c) {
        const int32_t width = c == 0 ? s.frame_width : s.chroma_frame_width;
        const int32_t height = c == 0 ? s.frame_height : s.chroma_frame_height;
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                ASSERT_EQ(sample(s, store, c, x, y), want[c]) << what << ": component " << c << " at " << x << ","
                                                              << y;
    }
}

// The studio-range values of full-amplitude colours with BT.601 weights: white
// and black at the ends of the luma range, the primaries and secondaries at
// the ends of the colour-difference ranges.
TEST(StudioConversion, FlatColoursGiveTheirExactStudioLevels)
{
    struct Case {
        const char* name;
        Rgb colour;
        uint8_t want[3];
    };
    const Case cases[] = {
        {"white", {255, 255, 255}, {235, 128, 128}}, {"black", {0, 0, 0}, {16, 128, 128}},
        {"red", {255, 0, 0}, {81, 90, 240}},         {"green", {0, 255, 0}, {145, 54, 34}},
        {"blue", {0, 0, 255}, {41, 240, 110}},       {"yellow", {255, 255, 0}, {210, 16, 146}},
        {"cyan", {0, 255, 255}, {170, 166, 16}},     {"magenta", {255, 0, 255}, {106, 202, 222}},
        {"mid grey", {128, 128, 128}, {126, 128, 128}},
    };
    for (const Case& c : cases) {
        auto s = make_state(32, 32);
        convert_rgb_frame_studio(*s, rgb_bytes(flat_picture(32, 32, c.colour)), s->new_ref_orig);
        expect_flat(*s, s->new_ref_orig, c.want, c.name);
    }
}

// The decimation filter's taps on even and on odd offsets each sum to one
// half, so red and black columns (or lines) in turn give half of red's colour
// differences away from the picture's edges, rounded once; a filter off the
// sample positions or rounding twice shows here.
TEST(StudioConversion, AlternatingColumnsOrLinesGiveTheMeanColourDifferences)
{
    for (const bool columns : {true, false}) {
        auto s = make_state(32, 32);
        std::vector<Rgb> pixels;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                pixels.push_back(((columns ? x : y) % 2) ? Rgb{255, 0, 0} : Rgb{0, 0, 0});
        convert_rgb_frame_studio(*s, rgb_bytes(pixels), s->new_ref_orig);
        // Cb of red is 128 - 37.80, Cr 128 + 112: halves 109.10 and 184.
        for (int32_t y = 4; y < 12; ++y)
            for (int32_t x = 4; x < 12; ++x) {
                ASSERT_EQ(sample(*s, s->new_ref_orig, 1, x, y), 109) << x << "," << y;
                ASSERT_EQ(sample(*s, s->new_ref_orig, 2, x, y), 184) << x << "," << y;
            }
        EXPECT_EQ(sample(*s, s->new_ref_orig, 0, 0, 0), 16);
        EXPECT_EQ(sample(*s, s->new_ref_orig, 0, columns ? 1 : 0, columns ? 0 : 1), 81);
    }
}

// A picture smaller than the frame has its last column and line repeated in
// every plane, and samples the buffer lacks count as black.
TEST(StudioConversion, ThePictureIsExtendedToTheFrameAndMissingSamplesAreBlack)
{
    auto s = make_state(40, 36);
    ASSERT_EQ(s->frame_width, 48);
    ASSERT_EQ(s->frame_height, 48);
    std::vector<uint8_t> rgb = rgb_bytes(flat_picture(40, 36, Rgb{255, 255, 255}));
    rgb.resize(rgb.size() - 3 * 40 * 2);  // the last two lines are missing
    convert_rgb_frame_studio(*s, rgb, s->new_ref_orig);
    for (int32_t y = 0; y < 48; ++y)
        for (int32_t x = 0; x < 48; ++x)
            ASSERT_EQ(sample(*s, s->new_ref_orig, 0, x, y), y < 34 ? 235 : 16) << x << "," << y;
    for (int32_t y = 0; y < 24; ++y)
        for (int32_t x = 0; x < 24; ++x) {
            ASSERT_EQ(sample(*s, s->new_ref_orig, 1, x, y), 128) << x << "," << y;
            ASSERT_EQ(sample(*s, s->new_ref_orig, 2, x, y), 128) << x << "," << y;
        }
}

// A picture's conversion with each of the two roundings.
struct BothRoundings {
    FrameStore nearest;
    FrameStore joint;
};

BothRoundings both_roundings(const EncoderState& s, std::span<const uint8_t> rgb)
{
    const StudioConversion conversion(s, rgb);
    return {conversion.frame(ChromaRounding::nearest), conversion.frame(ChromaRounding::for_upsampling)};
}

// Rounded together for up-sampling, no level is more than one from its
// nearest, and the picture a player shows of them (ffmpeg's bicubic
// up-sampling) is clearly closer to the colours than the nearest levels'.
TEST(StudioConversion, LevelsRoundedForUpSamplingShowTheColoursCloserThanTheNearestOnes)
{
    // A logo's size: the areas far from the edges, which the rounding
    // improves, outweigh the edges, where 4:2:0 loses most.
    auto s = make_state(720, 576);
    const RgbPicture picture = flat_regions_like(720, 576);
    const std::span<const uint8_t> rgb(picture.rgb);
    const auto [nearest, joint] = both_roundings(*s, rgb);

    EXPECT_EQ(joint.planes[0], nearest.planes[0]) << "luma keeps its nearest levels";
    int moved = 0;
    for (size_t c = 1; c <= 2; ++c)
        for (size_t i = 0; i < nearest.planes[c].size(); ++i) {
            const int difference = std::abs(joint.planes[c][i] - nearest.planes[c][i]);
            ASSERT_LE(difference, 1) << "plane " << c << " sample " << i;
            moved += difference;
        }
    EXPECT_GT(moved, 100);
    FrameStore reference;
    for (size_t c = 0; c < 3; ++c)
        reference.planes[c].resize(nearest.planes[c].size());
    convert_rgb_frame_studio(*s, rgb, reference);
    EXPECT_EQ(reference.planes, nearest.planes) << "the plain conversion rounds to the nearest levels";

    const double nearest_psnr = shown_rgb_psnr(planar_frame(nearest), rgb, 720, 576);
    const double joint_psnr = shown_rgb_psnr(planar_frame(joint), rgb, 720, 576);
    ASSERT_FALSE(std::isnan(nearest_psnr) || std::isnan(joint_psnr));
    // Measured: 44.03 and 44.50 dB.
    EXPECT_GT(joint_psnr, nearest_psnr + 0.3) << nearest_psnr << " dB nearest, " << joint_psnr << " dB together";
}

// Pictures of any size, odd ones and ones smaller than the up-sampler's
// reach included: every level within one of the nearest, nothing read or
// written beyond the planes (the sanitizer builds check), the frame beyond
// the picture as the nearest rounding leaves it.
TEST(StudioConversion, LevelsRoundedForUpSamplingWorkForEveryPictureSize)
{
    const int32_t sizes[][2] = {{1, 1}, {2, 2}, {3, 5}, {33, 17}, {47, 31}, {64, 2}};
    for (const auto& size : sizes) {
        auto s = make_state(size[0], size[1]);
        const RgbPicture picture = flat_regions_like(size[0], size[1]);
        const auto [nearest, joint] = both_roundings(*s, picture.rgb);
        const int32_t seen_width = (size[0] + 1) / 2;
        const int32_t seen_height = (size[1] + 1) / 2;
        for (int c = 1; c <= 2; ++c)
            for (int32_t y = 0; y < s->chroma_frame_height; ++y)
                for (int32_t x = 0; x < s->chroma_frame_width; ++x) {
                    const int difference = std::abs(sample(*s, joint, c, x, y) - sample(*s, nearest, c, x, y));
                    ASSERT_LE(difference, x < seen_width && y < seen_height ? 1 : 0)
                        << size[0] << "x" << size[1] << " plane " << c << " at " << x << "," << y;
                }
    }
}

// A display clips what goes beyond the RGB cube, so the errors of its edge
// colours (colour bars are nothing else) are not counted as if it did not:
// their samples keep the nearest levels.
TEST(StudioConversion, ColoursAtTheEdgeOfTheCubeKeepTheirNearestLevels)
{
    const Rgb bars[8] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
                         {255, 0, 255},   {255, 0, 0},   {0, 0, 255},   {0, 0, 0}};
    std::vector<Rgb> pixels;
    for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 96; ++x)
            pixels.push_back(bars[x / 12]);
    auto s = make_state(96, 32);
    const std::vector<uint8_t> rgb = rgb_bytes(pixels);
    const auto [nearest, joint] = both_roundings(*s, rgb);
    EXPECT_EQ(joint.planes, nearest.planes);
}

}  // namespace
