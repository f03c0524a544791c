#include "encoder/motion_estimation.h"

#include <gtest/gtest.h>

#include "tests/support/encoder_geometry.h"

namespace {

void run_estimate_motion(EncoderState& s, int32_t sxf, int32_t syf, int32_t sxb, int32_t syb,
                         int32_t second_field = 0, int32_t i_then_p = 0)
{
    estimate_motion(s, s.old_ref_orig[0], s.new_ref_orig[0], s.old_ref_recon[0], s.new_ref_recon[0],
                    s.new_ref_orig[0], s.new_ref_recon[0], sxf, syf, sxb, syb, s.mb_info, second_field, i_then_p);
}

MacroblockInfo marked_record()
{
    MacroblockInfo mbi;
    mbi.macroblock_type = 6;
    mbi.motion_type = 3;
    mbi.motion_vectors[1][1][0] = 7;
    mbi.motion_vertical_field_select[1][0] = 1;
    mbi.dmvector[1] = -1;
    return mbi;
}

void expect_only_type_changed(const MacroblockInfo& mbi, int32_t macroblock_type)
{
    const MacroblockInfo before = marked_record();
    EXPECT_EQ(mbi.macroblock_type, macroblock_type);
    EXPECT_EQ(mbi.motion_type, before.motion_type);
    EXPECT_EQ(mbi.motion_vectors[1][1][0], before.motion_vectors[1][1][0]);
    EXPECT_EQ(mbi.motion_vertical_field_select[1][0], before.motion_vertical_field_select[1][0]);
    EXPECT_EQ(mbi.dmvector[1], before.dmvector[1]);
}

}  // namespace

TEST(EstimateMotion, IntraPictureMarksEveryMacroblockIntraAndWritesOneDotPerRow)
{
    for (const int32_t field_pictures : {0, 1}) {
        EncoderState s;
        set_up_encoder_geometry(s, {.width = 48, .height = 64, .field_pictures = field_pictures});
        s.picture_coding_type = I_TYPE;
        s.mb_info.assign(s.mb_info.size(), marked_record());

        testing::internal::CaptureStderr();
        run_estimate_motion(s, 0, 0, 0, 0);
        const std::string rows(static_cast<size_t>(s.picture_mb_height), '.');
        EXPECT_EQ(testing::internal::GetCapturedStderr(), rows + "\n");
        for (const MacroblockInfo& mbi : s.mb_info)
            expect_only_type_changed(mbi, MB_INTRA);
    }
}
