#include "encoder/prediction.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "tests/support/encoder_geometry.h"

namespace {

int64_t count_value(const std::vector<uint8_t>& plane, uint8_t value)
{
    return std::count(plane.begin(), plane.end(), value);
}

}  // namespace

struct GreyCase {
    int32_t chroma_format;
    int32_t picture_structure;
    int64_t chroma_samples;
};

class FillMacroblockGrey : public testing::TestWithParam<GreyCase> {};

TEST_P(FillMacroblockGrey, SetsExactlyTheMacroblockAreaTo128)
{
    const GreyCase c = GetParam();
    EncoderState s;
    set_up_encoder_geometry(s, {.width = 48, .height = 64, .chroma_format = c.chroma_format,
                                .field_pictures = c.picture_structure == FRAME_PICTURE ? 0 : 1});
    s.picture_structure = c.picture_structure;
    fill_macroblock_grey(s, s.prediction, 16, 16);

    EXPECT_EQ(count_value(s.prediction.planes[0], 128), 256);
    EXPECT_EQ(count_value(s.prediction.planes[1], 128), c.chroma_samples);
    EXPECT_EQ(count_value(s.prediction.planes[2], 128), c.chroma_samples);

    const int32_t bottom = c.picture_structure == BOTTOM_FIELD ? 1 : 0;
    const int32_t first_line = c.picture_structure == FRAME_PICTURE ? 16 : 32 + bottom;
    const int32_t line_step = c.picture_structure == FRAME_PICTURE ? 1 : 2;
    for (int32_t line = 0; line < 16; ++line) {
        const int32_t row = (first_line + line * line_step) * s.frame_width;
        EXPECT_EQ(s.prediction.planes[0][static_cast<size_t>(row + 15)], 0);
        EXPECT_EQ(s.prediction.planes[0][static_cast<size_t>(row + 16)], 128);
        EXPECT_EQ(s.prediction.planes[0][static_cast<size_t>(row + 31)], 128);
        EXPECT_EQ(s.prediction.planes[0][static_cast<size_t>(row + 32)], 0);
    }
}

INSTANTIATE_TEST_SUITE_P(ChromaFormatsAndStructures, FillMacroblockGrey,
                         testing::Values(GreyCase{1, FRAME_PICTURE, 64}, GreyCase{2, FRAME_PICTURE, 128},
                                         GreyCase{3, FRAME_PICTURE, 256}, GreyCase{1, TOP_FIELD, 64},
                                         GreyCase{1, BOTTOM_FIELD, 64}, GreyCase{2, BOTTOM_FIELD, 128}));

TEST(PredictPicture, IntraMacroblocksOfA420PictureAreGrey)
{
    EncoderState s;
    set_up_encoder_geometry(s, {.width = 48, .height = 48});
    s.picture_coding_type = I_TYPE;
    for (MacroblockInfo& mbi : s.mb_info)
        mbi.macroblock_type = MB_INTRA;
    predict_picture(s, s.old_ref_recon, s.new_ref_recon, s.prediction, 0, s.mb_info);
    for (const auto& plane : s.prediction.planes)
        EXPECT_EQ(count_value(plane, 128), static_cast<int64_t>(plane.size()));
}
