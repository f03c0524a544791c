// The picture's block layout: blocks taken from the frame and put back,
// where each block lies for frame and field DCT, the transforms of whole
// pictures and the choice of the DCT type.
#include "encoder/picture/block_layout.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <random>

#include "encoder/core/encoder_state.h"
#include "tests/support/encoder_geometry.h"

TEST(BlockLayout, PredictionIsSubtractedAndAddedBackWithSaturation)
{
    const int stride = 10;
    uint8_t pred[8 * stride] = {};
    uint8_t src[8 * stride] = {};
    // Neither ramp wraps within 80 samples: pred rises to 237 and src falls to 176. The difference
    // at sample i is therefore 255 - 4i.
    for (int i = 0; i < 8 * stride; ++i) {
        pred[i] = static_cast<uint8_t>(i * 3);
        src[i] = static_cast<uint8_t>(255 - i);
    }
    CoefficientBlock block;
    subtract_prediction(pred, src, stride, block.value);
    EXPECT_EQ(block[0], 255);
    // Row 7, column 7 is sample 77 in the planes, because their stride is 10, but entry 63 in the
    // packed block. Its value is 178 - 231 = -53.
    EXPECT_EQ(block[8 * 7 + 7], (255 - 77) - 3 * 77);

    uint8_t dst[8 * stride] = {};
    // The true differences here are 251 and 247. They are replaced so that the sums leave the
    // range of a sample on both sides: 258 above it and -250 below it.
    block[1] = 255;   // pred 3 + 255 saturates to 255
    block[2] = -256;  // pred 6 - 256 saturates to 0
    add_prediction(pred, dst, stride, block.value);
    EXPECT_EQ(dst[0], 255);
    EXPECT_EQ(dst[1], 255);
    EXPECT_EQ(dst[2], 0);
    // This entry was not replaced, so 231 - 53 must give back the source's 178.
    EXPECT_EQ(dst[stride * 7 + 7], src[stride * 7 + 7]);
    EXPECT_EQ(dst[8], 0) << "samples between the block's lines are left alone";
}

// One block's address and where it is expected: b is the block number within the macroblock, and
// origin holds the plane, the offset of the block's first sample and the distance between its
// lines.
struct OriginCase {
    int32_t chroma_format;
    int32_t field_pictures;
    int32_t picture_structure;
    int32_t dct_type;
    int32_t b;
    BlockOrigin origin;
};

class BlockAddressing : public testing::TestWithParam<OriginCase> {};

// A 64 x 64 picture; macroblock 5 sits at column 1, row 1 (i = j = 16).
TEST_P(BlockAddressing, PlacesTheBlockInItsPlane)
{
    const OriginCase c = GetParam();
    EncoderState s;
    set_up_encoder_geometry(s, {64, 64, c.chroma_format, c.field_pictures});
    s.picture_structure = c.picture_structure;
    const BlockOrigin o = block_origin(s, 5, c.b, c.dct_type);
    EXPECT_EQ(o.plane, c.origin.plane);
    EXPECT_EQ(o.offset, c.origin.offset);
    EXPECT_EQ(o.stride, c.origin.stride);
}

// Offsets are line * plane width + column. Luminance block 0 starts at 16 * 64 + 16 = 1040. Block
// 2 lies eight lines lower with frame DCT, at 1040 + 512 = 1552, but one line lower with field
// DCT, at 1040 + 64 = 1104, and its stride doubles to 128 to skip the other field. The 4:2:0
// chrominance planes are 32 wide, which gives 8 * 32 + 8 = 264.
INSTANTIATE_TEST_SUITE_P(
    FrameAndFieldDct, BlockAddressing,
    testing::Values(
        // 4:2:0 frame picture, frame DCT.
        OriginCase{1, 0, 3, 0, 0, {0, 1040, 64}}, OriginCase{1, 0, 3, 0, 1, {0, 1048, 64}},
        OriginCase{1, 0, 3, 0, 2, {0, 1552, 64}}, OriginCase{1, 0, 3, 0, 3, {0, 1560, 64}},
        OriginCase{1, 0, 3, 0, 4, {1, 264, 32}}, OriginCase{1, 0, 3, 0, 5, {2, 264, 32}},
        // 4:2:0 field DCT: luminance by field, chrominance still by frame.
        OriginCase{1, 0, 3, 1, 0, {0, 1040, 128}}, OriginCase{1, 0, 3, 1, 1, {0, 1048, 128}},
        OriginCase{1, 0, 3, 1, 2, {0, 1104, 128}}, OriginCase{1, 0, 3, 1, 3, {0, 1112, 128}},
        OriginCase{1, 0, 3, 1, 4, {1, 264, 32}}, OriginCase{1, 0, 3, 1, 5, {2, 264, 32}},
        // 4:2:2: upper and lower chrominance blocks, by frame and by field.
        OriginCase{2, 0, 3, 0, 4, {1, 520, 32}}, OriginCase{2, 0, 3, 0, 6, {1, 776, 32}},
        OriginCase{2, 0, 3, 0, 7, {2, 776, 32}}, OriginCase{2, 0, 3, 1, 4, {1, 520, 64}},
        OriginCase{2, 0, 3, 1, 5, {2, 520, 64}}, OriginCase{2, 0, 3, 1, 6, {1, 552, 64}},
        OriginCase{2, 0, 3, 1, 7, {2, 552, 64}},
        // 4:4:4: left and right chrominance halves.
        OriginCase{3, 0, 3, 0, 4, {1, 1040, 64}}, OriginCase{3, 0, 3, 0, 5, {2, 1040, 64}},
        OriginCase{3, 0, 3, 0, 6, {1, 1552, 64}}, OriginCase{3, 0, 3, 0, 8, {1, 1048, 64}},
        OriginCase{3, 0, 3, 0, 9, {2, 1048, 64}}, OriginCase{3, 0, 3, 0, 10, {1, 1560, 64}},
        OriginCase{3, 0, 3, 0, 11, {2, 1560, 64}}, OriginCase{3, 0, 3, 1, 6, {1, 1104, 128}},
        OriginCase{3, 0, 3, 1, 8, {1, 1048, 128}}, OriginCase{3, 0, 3, 1, 10, {1, 1112, 128}},
        OriginCase{3, 0, 3, 1, 11, {2, 1112, 128}},
        // Field pictures: every other frame line, the bottom field one line
        // down; a dct_type of 1 does not apply there.
        OriginCase{1, 1, 1, 1, 0, {0, 2064, 128}}, OriginCase{1, 1, 1, 0, 2, {0, 3088, 128}},
        OriginCase{1, 1, 1, 0, 3, {0, 3096, 128}}, OriginCase{1, 1, 1, 1, 4, {1, 520, 64}},
        OriginCase{1, 1, 1, 0, 5, {2, 520, 64}}, OriginCase{1, 1, 2, 1, 0, {0, 2128, 128}},
        OriginCase{1, 1, 2, 0, 3, {0, 3160, 128}}, OriginCase{1, 1, 2, 0, 4, {1, 552, 64}},
        OriginCase{1, 1, 2, 1, 5, {2, 552, 64}}, OriginCase{2, 1, 1, 1, 6, {1, 1544, 64}},
        OriginCase{2, 1, 2, 1, 6, {1, 1576, 64}}));

namespace {

struct PictureCase {
    int32_t chroma_format;
    int32_t field_pictures;
};

void fill_randomly(std::mt19937& random, FrameStore& store)
{
    for (auto& plane : store.planes)
        for (uint8_t& sample : plane)
            sample = static_cast<uint8_t>(random());
}

}  // namespace

class PictureRoundTrip : public testing::TestWithParam<PictureCase> {};

// Forward and inverse transforms of every block of the picture, without
// quantisation, rebuild every sample of every plane to within one: the
// blocks cover each plane exactly, whatever the DCT type.
TEST_P(PictureRoundTrip, RebuildsEverySampleWithinOne)
{
    const PictureCase c = GetParam();
    EncoderState s;
    set_up_encoder_geometry(s, {48, 64, c.chroma_format, c.field_pictures});
    std::mt19937 random(5);
    fill_randomly(random, s.new_ref_orig);
    fill_randomly(random, s.prediction);
    // Both DCT types occur in one picture. With three macroblocks in a row, an odd number, the
    // types also alternate from row to row, so neighbours on every side differ in type.
    for (size_t k = 0; k < s.mb_info.size(); ++k)
        s.mb_info[k].dct_type = static_cast<int32_t>(k % 2);

    const std::vector<int32_t> structures =
        c.field_pictures ? std::vector<int32_t>{TOP_FIELD, BOTTOM_FIELD} : std::vector<int32_t>{FRAME_PICTURE};
    // The inverse transform has to follow directly within the same pass, because both fields of a
    // frame go through the same block_data. Each pass rebuilds only its own field's lines, and the
    // comparison below needs both.
    for (const int32_t structure : structures) {
        s.picture_structure = structure;
        transform_picture(s, s.prediction, s.new_ref_orig, s.mb_info, s.block_data);
        inverse_transform_picture(s, s.prediction, s.new_ref_recon, s.mb_info, s.block_data);
    }

    for (int plane = 0; plane < 3; ++plane) {
        const auto& original = s.new_ref_orig.planes[plane];
        const auto& rebuilt = s.new_ref_recon.planes[plane];
        for (size_t i = 0; i < original.size(); ++i)
            ASSERT_LE(std::abs(rebuilt[i] - original[i]), 1) << "plane " << plane << " sample " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, PictureRoundTrip,
                         testing::Values(PictureCase{1, 0}, PictureCase{2, 0}, PictureCase{3, 0},
                                         PictureCase{1, 1}, PictureCase{2, 1}, PictureCase{3, 1}));

TEST(TransformPicture, FieldDctSeparatesTheFieldsOfAMacroblock)
{
    EncoderState s;
    set_up_encoder_geometry(s, {16, 16, 1, 0});
    for (auto& plane : s.prediction.planes)
        std::fill(plane.begin(), plane.end(), 128);
    // Copying the prediction leaves the chrominance differences at zero, hence the two zeros at
    // the end of expected_dc.
    s.new_ref_orig = s.prediction;
    for (int line = 0; line < 16; ++line)
        std::fill_n(s.new_ref_orig[0] + 16 * line, 16, line % 2 ? 118 : 138);

    s.mb_info[0].dct_type = 1;
    transform_picture(s, s.prediction, s.new_ref_orig, s.mb_info, s.block_data);
    const int16_t expected_dc[6] = {80, 80, -80, -80, 0, 0};
    for (int b = 0; b < 6; ++b) {
        EXPECT_EQ(s.block_data[b][0], expected_dc[b]) << "block " << b;
        for (int i = 1; i < 64; ++i)
            ASSERT_EQ(s.block_data[b][i], 0) << "block " << b << " coefficient " << i;
    }

    s.mb_info[0].dct_type = 0;
    transform_picture(s, s.prediction, s.new_ref_orig, s.mb_info, s.block_data);
    EXPECT_EQ(s.block_data[0][0], 0);
    // Four lines of +10 and four of -10 cancel in the DC. Entry 56 is row 7, column 0, the highest
    // vertical frequency.
    EXPECT_NE(s.block_data[0][56], 0) << "frame DCT sees the line-to-line alternation";
}

namespace {

using FieldErrors = std::function<int32_t(int32_t n)>;  // n = field line · 16 + column

// top and bottom give each field's prediction error for n from 0 to 127, and dct_type is the
// choice expected for them.
struct DctTypeCase {
    const char* name;
    FieldErrors top;
    FieldErrors bottom;
    int32_t dct_type;
};

int32_t two_halves(int32_t n)
{
    return n < 64 ? 1 : -1;
}

// Zero-mean, uncorrelated with two_halves, with 2 × count squares of 4 in
// each half.
int32_t spread(int32_t n, int32_t count)
{
    // Both halves get the same pattern, and its +2 and -2 come in pairs, so the products with
    // two_halves sum to zero.
    const int32_t m = n % 64;
    return m < 2 * count ? (m % 2 ? -2 : 2) : 0;
}

void set_macroblock_errors(EncoderState& s, int32_t k, const FieldErrors& top, const FieldErrors& bottom)
{
    // Start of macroblock k in the luminance plane. The functions' values are offsets from 128,
    // the level the callers fill the prediction with, so they must stay within -128 to 127 or the
    // cast would wrap.
    uint8_t* source = s.new_ref_orig[0] + 16 * (k % s.mb_width) + 16 * s.frame_width * (k / s.mb_width);
    for (int32_t line = 0; line < 8; ++line) {
        for (int32_t x = 0; x < 16; ++x) {
            source[2 * line * s.frame_width + x] = static_cast<uint8_t>(128 + top(16 * line + x));
            source[(2 * line + 1) * s.frame_width + x] = static_cast<uint8_t>(128 + bottom(16 * line + x));
        }
    }
}

}  // namespace

TEST(ChooseDctType, DecidesByTheCorrelationOfTheTwoFields)
{
    // The last two cases bracket the threshold. two_halves has energy 128; a spread of 24 adds 2 *
    // 48 * 4 = 384, so the correlation is 128 / sqrt(128 * 512) = 0.5, and field DCT still wins. A
    // spread of 23 adds 368, which gives about 0.508 and tips the choice to frame DCT.
    const DctTypeCase cases[] = {
        {"flat fields", [](int32_t) { return 12; }, [](int32_t) { return -28; }, 1},
        {"equal fields", [](int32_t n) { return 4 * (n % 16) - 30; }, [](int32_t n) { return 4 * (n % 16) - 30; }, 0},
        {"opposite fields", [](int32_t n) { return 4 * (n % 16) - 30; }, [](int32_t n) { return 30 - 4 * (n % 16); }, 1},
        {"correlation exactly one half", two_halves, [](int32_t n) { return two_halves(n) + spread(n, 24); }, 1},
        {"correlation just above one half", two_halves, [](int32_t n) { return two_halves(n) + spread(n, 23); }, 0},
    };
    EncoderState s;
    set_up_encoder_geometry(s, {16 * static_cast<int32_t>(std::size(cases)), 16, 1, 0});
    std::fill(s.prediction.planes[0].begin(), s.prediction.planes[0].end(), 128);
    for (int32_t k = 0; k < static_cast<int32_t>(std::size(cases)); ++k) {
        set_macroblock_errors(s, k, cases[k].top, cases[k].bottom);
        // Starting from the wrong answer makes sure that a macroblock passes only if the choice
        // was really written.
        s.mb_info[k].dct_type = 1 - cases[k].dct_type;
    }

    choose_dct_type(s, s.prediction[0], s.new_ref_orig[0], s.mb_info);
    for (size_t k = 0; k < std::size(cases); ++k)
        EXPECT_EQ(s.mb_info[k].dct_type, cases[k].dct_type) << cases[k].name;
}

TEST(ChooseDctType, FrameDctOnlyForFramePredFrameDctAndFieldPictures)
{
    for (const bool field_picture : {false, true}) {
        EncoderState s;
        set_up_encoder_geometry(s, {32, 32, 1, field_picture ? 1 : 0});
        // The flag is off for the field picture, so each pass tests one of the two conditions by
        // itself.
        s.frame_pred_frame_dct = field_picture ? 0 : 1;
        std::fill(s.prediction.planes[0].begin(), s.prediction.planes[0].end(), 128);
        for (size_t k = 0; k < s.mb_info.size(); ++k) {
            // These are the flat fields that get field DCT in the test above, so a result of 0
            // comes from the picture's settings and not from its samples.
            set_macroblock_errors(s, static_cast<int32_t>(k), [](int32_t) { return 12; }, [](int32_t) { return -28; });
            s.mb_info[k].dct_type = 1;
        }
        choose_dct_type(s, s.prediction[0], s.new_ref_orig[0], s.mb_info);
        for (const MacroblockInfo& info : s.mb_info)
            EXPECT_EQ(info.dct_type, 0) << (field_picture ? "field picture" : "frame_pred_frame_dct");
    }
}
