/*
 * Checks macroblock prediction sample by sample: expected values are computed in the tests from
 * the reference stores with written-out averages and compared with what lands in s.prediction. The
 * two references hold different noise, so reading the wrong store, field, line or column shows up
 * as a mismatch. Inter tests either hand a MacroblockDecision through predict to
 * form_macroblock_prediction or edit mb_info entries and run predict_picture; both ways the
 * picture structure must be set in the state before the call. Grey filling, dual-prime vector
 * derivation and the refusal of bad motion types have tests of their own.
 */
#include "encoder/picture/prediction.h"

#include <algorithm>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/encoder_runs.h"
#include "tests/support/encoder_geometry.h"

namespace {

int64_t count_value(const LargeVector<uint8_t>& plane, uint8_t value)
{
    return std::count(plane.begin(), plane.end(), value);
}

// The width is that of the chosen plane, since chroma planes can be narrower than luma: with width
// 24, sample (8, 2) is element 2 * 24 + 8 = 56. Both coordinates must lie inside the plane, and y
// counts frame rows even in field pictures.
int32_t sample(const FrameStore& store, int component, int32_t width, int32_t x, int32_t y)
{
    return store.planes[static_cast<size_t>(component)][static_cast<size_t>(y * width + x)];
}

void fill_store_with_noise(FrameStore& store, uint32_t seed)
{
    for (size_t c = 0; c < 3; ++c)
        fill_with_noise(store.planes[c], seed + static_cast<uint32_t>(c));
}

// An EncoderState with noise in both reference reconstructions.
EncoderState prediction_state(const EncoderGeometry& geometry, int32_t picture_coding_type)
{
    EncoderState s;
    set_up_encoder_geometry(s, geometry);
    s.picture_coding_type = picture_coding_type;
    s.top_field_first = 1;
    fill_store_with_noise(s.old_ref_recon, 10);
    fill_store_with_noise(s.new_ref_recon, 20);
    return s;
}

// The first index of mv and sel picks the first or second vector (top or bottom field, or upper or
// lower half), the second the direction, 0 forward and 1 backward. The last index of mv is 0 for
// horizontal and 1 for vertical, in half samples. A sel entry of 0 means the top reference field,
// 1 the bottom one. The defaults give a forward frame prediction without motion.
struct MacroblockDecision {
    int32_t macroblock_type = MB_FORWARD;
    int32_t motion_type = MC_FRAME;
    int32_t mv[2][2][2] = {};
    int32_t sel[2][2] = {};
    int32_t dmvector[2] = {};
};

void predict(EncoderState& s, const MacroblockDecision& d, int32_t bx, int32_t by, int32_t second_field = 0)
{
    form_macroblock_prediction(s, s.old_ref_recon, s.new_ref_recon, s.prediction, s.frame_width, bx, by,
                               s.picture_coding_type, s.picture_structure, d.macroblock_type, d.motion_type,
                               second_field, d.mv, d.sel, d.dmvector);
}

// Expects every sample of the w x h area at (x, y) of one plane of the
// prediction (in plane coordinates) to be expected(x, y).
void expect_area(const EncoderState& s, int component, int32_t x0, int32_t y0, int32_t w, int32_t h,
                 const std::function<int32_t(int32_t, int32_t)>& expected)
{
    const int32_t width = component == 0 ? s.frame_width : s.chroma_frame_width;
    for (int32_t y = y0; y < y0 + h; ++y)
        for (int32_t x = x0; x < x0 + w; ++x)
            ASSERT_EQ(sample(s.prediction, component, width, x, y), expected(x, y))
                << "component " << component << " at " << x << "," << y;
}

}  // namespace

// ---------------------------------------------------------------------------
// Intra macroblocks

struct GreyCase {
    int32_t chroma_format;
    int32_t picture_structure;
    // Count per chroma plane: 8 * 8 = 64 for format 1, 8 * 16 = 128 for format 2 and 16 * 16 = 256
    // for format 3. A field macroblock has as many samples as a frame one.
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

    // An exact count over the whole plane, together with the edge checks below, pins the area; it
    // works because the planes hold no 128 before the call.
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
    EncoderState s = prediction_state({.width = 48, .height = 48}, I_TYPE);
    for (MacroblockInfo& mbi : s.mb_info)
        mbi.macroblock_type = MB_INTRA;
    predict_picture(s, s.old_ref_recon, s.new_ref_recon, s.prediction, 0, s.mb_info);
    for (const auto& plane : s.prediction.planes)
        EXPECT_EQ(count_value(plane, 128), static_cast<int64_t>(plane.size()));
}

// ---------------------------------------------------------------------------
// Frame pictures

TEST(FramePrediction, MacroblockWithoutMotionInAPPictureIsAStraightCopy)
{
    EncoderState s = prediction_state({.width = 48, .height = 48}, P_TYPE);
    // Macroblocks are numbered in raster order, three to a row, so entry 4 is the centre one at
    // (16, 16). A type of 0 has neither direction flag set, yet in a P picture it is still
    // predicted from the forward reference.
    MacroblockInfo& mbi = s.mb_info[4];
    mbi.macroblock_type = 0;
    mbi.motion_type = MC_FRAME;
    predict_picture(s, s.old_ref_recon, s.new_ref_recon, s.prediction, 0, s.mb_info);
    for (int component = 0; component < 3; ++component) {
        const int32_t width = component == 0 ? 48 : 24;
        const int32_t size = component == 0 ? 16 : 8;
        expect_area(s, component, size, size, size, size,
                    [&](int32_t x, int32_t y) { return sample(s.old_ref_recon, component, width, x, y); });
    }
}

TEST(FramePrediction, VectorMinusOneMinusOneAveragesTheTwoByTwoGroupUpAndLeft)
{
    EncoderState s = prediction_state({.width = 48, .height = 48}, P_TYPE);
    MacroblockDecision d;
    d.mv[0][0][0] = -1;
    d.mv[0][0][1] = -1;
    predict(s, d, 16, 16);
    const auto ref = [&](int32_t x, int32_t y) { return sample(s.old_ref_recon, 0, 48, x, y); };
    expect_area(s, 0, 16, 16, 16, 16, [&](int32_t x, int32_t y) {
        // A component of -1 is half a sample to the left or up, between positions -1 and 0. The +
        // 2 rounds to nearest with halves going up: a sum of 10 gives 12 >> 2 = 3.
        return (ref(x - 1, y - 1) + ref(x, y - 1) + ref(x - 1, y) + ref(x, y) + 2) >> 2;
    });
    // (-1, -1) / 2 truncates to (0, 0): chrominance is copied.
    expect_area(s, 1, 8, 8, 8, 8, [&](int32_t x, int32_t y) { return sample(s.old_ref_recon, 1, 24, x, y); });
}

struct ChromaVectorCase {
    int32_t chroma_format;
    int32_t chroma_width;  // of the plane
    int32_t block_x;       // chroma area of the macroblock at (16, 16)
    int32_t block_y;
    int32_t block_w;
    int32_t block_h;
    int32_t cdx;  // expected chroma vector
    int32_t cdy;
};

class ChromaVector : public testing::TestWithParam<ChromaVectorCase> {};

// Luminance vector (-3, -3): halved towards zero on each subsampled axis,
// so -3 becomes -1 (a half sample to the left), not -2.
TEST_P(ChromaVector, IsTheLuminanceVectorHalvedTowardsZero)
{
    const ChromaVectorCase c = GetParam();
    EncoderState s = prediction_state({.width = 48, .height = 48, .chroma_format = c.chroma_format}, P_TYPE);
    MacroblockDecision d;
    d.mv[0][0][0] = -3;
    d.mv[0][0][1] = -3;
    predict(s, d, 16, 16);
    const auto expected = [&](int32_t x, int32_t y) {
        // The shift rounds down and the low bit tells whether a half sample is left over: -3 gives
        // -2 and 1, so the samples at -2 and -1 are averaged. Dividing by 2 would give -1 and pick
        // the wrong pair.
        const int32_t sx = x + (c.cdx >> 1);
        const int32_t sy = y + (c.cdy >> 1);
        const int32_t hx = c.cdx & 1;
        const int32_t hy = c.cdy & 1;
        const auto ref = [&](int32_t xx, int32_t yy) { return sample(s.old_ref_recon, 2, c.chroma_width, xx, yy); };
        return (ref(sx, sy) + ref(sx + hx, sy) + ref(sx, sy + hy) + ref(sx + hx, sy + hy) + 2) >> 2;
    };
    expect_area(s, 2, c.block_x, c.block_y, c.block_w, c.block_h, expected);
}

// Format 1 halves both components, format 2 only the horizontal one, as its chroma planes keep
// full height, and format 3 neither. The macroblock's chroma area moves and grows in step.
INSTANTIATE_TEST_SUITE_P(ChromaFormats, ChromaVector,
                         testing::Values(ChromaVectorCase{1, 24, 8, 8, 8, 8, -1, -1},
                                         ChromaVectorCase{2, 24, 8, 16, 8, 16, -1, -3},
                                         ChromaVectorCase{3, 48, 16, 16, 16, 16, -3, -3}));

TEST(FramePrediction, InterpolatedMacroblockAveragesBothPredictionsRoundingUp)
{
    EncoderState s = prediction_state({.width = 48, .height = 48}, B_TYPE);
    MacroblockDecision d;
    d.macroblock_type = MB_FORWARD | MB_BACKWARD;
    d.mv[0][0][0] = 1;   // forward: half a sample to the right
    d.mv[0][1][1] = -3;  // backward: one and a half lines up
    predict(s, d, 16, 16);
    const auto f = [&](int32_t x, int32_t y) { return sample(s.old_ref_recon, 0, 48, x, y); };
    const auto b = [&](int32_t x, int32_t y) { return sample(s.new_ref_recon, 0, 48, x, y); };
    expect_area(s, 0, 16, 16, 16, 16, [&](int32_t x, int32_t y) {
        // Each direction is rounded to a whole value before the two are averaged, and the order
        // shows: forward samples 10 and 11 with backward 20 and 20 give 11 and 20, then 16,
        // whereas one average of all four would give 63 >> 2 = 15.
        const int32_t forward = (f(x, y) + f(x + 1, y) + 1) >> 1;
        const int32_t backward = (b(x, y - 2) + b(x, y - 1) + 1) >> 1;
        return (forward + backward + 1) >> 1;
    });
}

TEST(FramePrediction, BackwardOnlyMacroblockIsCopiedFromTheBackwardReference)
{
    EncoderState s = prediction_state({.width = 48, .height = 48}, B_TYPE);
    MacroblockDecision d;
    d.macroblock_type = MB_BACKWARD;
    d.mv[0][0][0] = 6;  // forward vector present but unused
    d.mv[0][1][0] = -2;
    d.mv[0][1][1] = 4;
    predict(s, d, 16, 16);
    expect_area(s, 0, 16, 16, 16, 16,
                [&](int32_t x, int32_t y) { return sample(s.new_ref_recon, 0, 48, x - 1, y + 2); });
}

// Vertical field vectors in a frame picture are halved before they are applied: -4 becomes -2 half
// lines of the field, which is one field line up.
TEST(FramePrediction, FieldVectorsAreStoredInFrameUnitsAndSelectTheirField)
{
    EncoderState s = prediction_state({.width = 48, .height = 64}, P_TYPE);
    MacroblockDecision d;
    d.motion_type = MC_FIELD;
    // Top field from the bottom reference field one field line up; bottom
    // field from the top reference field, one field line down, half right.
    d.mv[0][0][1] = -4;
    d.sel[0][0] = 1;
    d.mv[1][0][0] = 1;
    d.mv[1][0][1] = 4;
    d.sel[1][0] = 0;
    predict(s, d, 16, 32);
    const auto ref = [&](int32_t x, int32_t y) { return sample(s.old_ref_recon, 0, 48, x, y); };
    expect_area(s, 0, 16, 32, 16, 16, [&](int32_t x, int32_t y) {
        const int32_t field_line = (y - 32) / 2 + 16;  // line of the macroblock's field
        if ((y & 1) == 0)
            return ref(x, 2 * (field_line - 1) + 1);
        const int32_t top_line = 2 * (field_line + 1);
        return (ref(x, top_line) + ref(x + 1, top_line) + 1) >> 1;
    });
}

TEST(FramePrediction, DualPrimeAveragesSameAndOppositeParityFields)
{
    EncoderState s = prediction_state({.width = 48, .height = 64}, P_TYPE);
    MacroblockDecision d;
    d.motion_type = MC_DMV;
    d.mv[0][0][0] = 4;   // two samples right
    d.mv[0][0][1] = 4;   // frame units: one field line down (2 half field lines)
    d.dmvector[0] = -1;
    d.dmvector[1] = 1;
    predict(s, d, 16, 16);
    // Field vector (4, 2): DMV[0] = (2 - 1, 1 + 1 - 1) = (1, 1) top from bottom,
    // DMV[1] = (6 - 1, 3 + 1 + 1) = (5, 5) bottom from top (top field first).
    const auto ref = [&](int32_t field, int32_t x, int32_t field_line) {
        return sample(s.old_ref_recon, 0, 48, x, 2 * field_line + field);
    };
    // With both low bits clear the four terms are the same sample and the result is a plain copy,
    // (4a + 2) >> 2 = a; with one set it equals the usual two-sample average. dx and dy are in
    // half samples of the chosen field, and line is a field line.
    const auto half_sample = [&](int32_t field, int32_t x, int32_t line, int32_t dx, int32_t dy) {
        const int32_t sx = x + (dx >> 1);
        const int32_t sy = line + (dy >> 1);
        const int32_t hx = dx & 1;
        const int32_t hy = dy & 1;
        return (ref(field, sx, sy) + ref(field, sx + hx, sy) + ref(field, sx, sy + hy) +
                ref(field, sx + hx, sy + hy) + 2) >>
               2;
    };
    expect_area(s, 0, 16, 16, 16, 16, [&](int32_t x, int32_t y) {
        const int32_t field = y & 1;
        const int32_t line = y / 2;
        const int32_t same = half_sample(field, x, line, 4, 2);
        const int32_t opposite = field == 0 ? half_sample(1, x, line, 1, 1) : half_sample(0, x, line, 5, 5);
        return (same + opposite + 1) >> 1;
    });
}

// ---------------------------------------------------------------------------
// Field pictures

TEST(FieldPrediction, SecondFieldOfAPFrameReadsItsFirstFieldFromTheCurrentFrame)
{
    // Bottom field picture, second field: a vector selecting the top field
    // (the other parity) reads the backward store, which holds the current
    // frame; selecting the bottom field reads the forward reference.
    EncoderState s = prediction_state({.width = 48, .height = 64, .field_pictures = 1}, P_TYPE);
    s.picture_structure = BOTTOM_FIELD;
    MacroblockDecision d;
    d.motion_type = MC_16X8;
    d.sel[0][0] = 0;
    d.mv[0][0][0] = 2;
    d.sel[1][0] = 1;
    // In a field picture the vertical component already counts half field lines, so -2 is one
    // field line up, with no halving as for field vectors in a frame picture.
    d.mv[1][0][1] = -2;
    for (const int32_t second_field : {1, 0}) {
        predict(s, d, 16, 16, second_field);
        const FrameStore& upper_store = second_field ? s.new_ref_recon : s.old_ref_recon;
        const auto frame_line = [](int32_t field, int32_t field_line) { return 2 * field_line + field; };
        for (int32_t line = 0; line < 16; ++line) {
            for (int32_t x = 16; x < 32; ++x) {
                const int32_t y = frame_line(1, 16 + line);
                const int32_t expected = line < 8 ? sample(upper_store, 0, 48, x + 1, frame_line(0, 16 + line))
                                                  : sample(s.old_ref_recon, 0, 48, x, frame_line(1, 15 + line));
                ASSERT_EQ(sample(s.prediction, 0, 48, x, y), expected) << "second field " << second_field;
            }
        }
    }
}

TEST(FieldPrediction, ZeroMotionMacroblockOfAFieldPictureCopiesTheSelectedField)
{
    EncoderState s = prediction_state({.width = 48, .height = 64, .field_pictures = 1}, P_TYPE);
    s.picture_structure = TOP_FIELD;
    MacroblockInfo& mbi = s.mb_info[1];
    mbi.macroblock_type = 0;
    mbi.motion_type = MC_FIELD;
    predict_picture(s, s.old_ref_recon, s.new_ref_recon, s.prediction, 0, s.mb_info);
    for (int32_t line = 0; line < 16; ++line)
        for (int32_t x = 16; x < 32; ++x)
            ASSERT_EQ(sample(s.prediction, 0, 48, x, 2 * line), sample(s.old_ref_recon, 0, 48, x, 2 * line));
    // Chrominance of a field: every other chroma line, 8 of them.
    for (int32_t line = 0; line < 8; ++line)
        for (int32_t x = 8; x < 16; ++x)
            ASSERT_EQ(sample(s.prediction, 1, 24, x, 2 * line), sample(s.old_ref_recon, 1, 24, x, 2 * line));
}

TEST(FieldPrediction, DualPrimeOfTheSecondFieldTakesTheOppositeParityFromTheCurrentFrame)
{
    EncoderState s = prediction_state({.width = 48, .height = 64, .field_pictures = 1}, P_TYPE);
    s.picture_structure = TOP_FIELD;
    MacroblockDecision d;
    d.motion_type = MC_DMV;
    d.mv[0][0][1] = 4;   // two field lines down
    d.dmvector[1] = -1;  // DMV[0] = (0, 2 - 1 - 1) = (0, 0)
    predict(s, d, 16, 0, 1);
    for (int32_t line = 0; line < 16; ++line) {
        for (int32_t x = 16; x < 32; ++x) {
            const int32_t same = sample(s.old_ref_recon, 0, 48, x, 2 * (line + 2));
            const int32_t opposite = sample(s.new_ref_recon, 0, 48, x, 2 * line + 1);
            ASSERT_EQ(sample(s.prediction, 0, 48, x, 2 * line), (same + opposite + 1) >> 1);
        }
    }
}

TEST(FieldPrediction, BackwardSixteenByEightMacroblockUsesBothHalvesVectors)
{
    EncoderState s = prediction_state({.width = 48, .height = 64, .field_pictures = 1}, B_TYPE);
    s.picture_structure = BOTTOM_FIELD;
    MacroblockDecision d;
    d.macroblock_type = MB_BACKWARD;
    d.motion_type = MC_16X8;
    // The second index is 1 because the direction is backward. The vectors move the upper half two
    // samples left and the lower half one field line up, both within the backward store.
    d.sel[0][1] = 0;
    d.mv[0][1][0] = -4;
    d.sel[1][1] = 1;
    d.mv[1][1][1] = -2;
    predict(s, d, 16, 16);
    for (int32_t line = 0; line < 16; ++line) {
        for (int32_t x = 16; x < 32; ++x) {
            const int32_t expected = line < 8 ? sample(s.new_ref_recon, 0, 48, x - 2, 2 * (16 + line))
                                              : sample(s.new_ref_recon, 0, 48, x, 2 * (15 + line) + 1);
            ASSERT_EQ(sample(s.prediction, 0, 48, x, 2 * (16 + line) + 1), expected);
        }
    }
}

// ---------------------------------------------------------------------------
// Dual-prime vectors

struct DualPrimeVectorCase {
    int32_t picture_structure;
    int32_t top_field_first;
    DualPrimeVectors expected;
};

class DeriveDualPrimeVectors : public testing::TestWithParam<DualPrimeVectorCase> {};

// Vector (3, -3), dmvector (1, -1): half gives (2, -2), three halves (5, -5).
TEST_P(DeriveDualPrimeVectors, ScaleTheVectorByTheFieldDistances)
{
    const DualPrimeVectorCase c = GetParam();
    EncoderState s;
    s.picture_structure = c.picture_structure;
    s.top_field_first = c.top_field_first;
    const int32_t dmvector[2] = {1, -1};
    const DualPrimeVectors v = derive_dual_prime_vectors(s, dmvector, 3, -3);
    EXPECT_EQ(v[0], c.expected[0]);
    if (c.picture_structure == FRAME_PICTURE) {
        EXPECT_EQ(v[1], c.expected[1]);
    }
}

// With the top field first, the frame case gives (2 + 1, -2 - 1 - 1) = (3, -4) for the top field
// and (5 + 1, -5 - 1 + 1) = (6, -5) for the bottom. With the bottom field first the two scales
// swap, giving (6, -7) and (3, -2). The extra vertical -1 or +1 makes up for the offset between
// lines of opposite fields.
INSTANTIATE_TEST_SUITE_P(
    Structures, DeriveDualPrimeVectors,
    testing::Values(DualPrimeVectorCase{FRAME_PICTURE, 1, {{{3, -4}, {6, -5}}}},
                    DualPrimeVectorCase{FRAME_PICTURE, 0, {{{6, -7}, {3, -2}}}},
                    DualPrimeVectorCase{TOP_FIELD, 1, {{{3, -4}, {0, 0}}}},
                    DualPrimeVectorCase{BOTTOM_FIELD, 1, {{{3, -2}, {0, 0}}}}));

// ---------------------------------------------------------------------------
// Invalid motion types

struct InvalidMotionCase {
    // Shown only in failure messages. The names contain spaces, which test names may not, so the
    // generator below builds those from the index.
    const char* name;
    int32_t picture_coding_type;
    int32_t picture_structure;
    int32_t macroblock_type;
    int32_t motion_type;
};

class InvalidMotionType : public testing::TestWithParam<InvalidMotionCase> {};

TEST_P(InvalidMotionType, IsReportedAndLeavesThePredictionAsItWas)
{
    const InvalidMotionCase c = GetParam();
    EncoderState s = prediction_state(
        {.width = 48, .height = 64, .field_pictures = c.picture_structure == FRAME_PICTURE ? 0 : 1},
        c.picture_coding_type);
    s.picture_structure = c.picture_structure;
    // With noise in the prediction beforehand, even a write of zeros or grey would be seen in the
    // comparison with the copy.
    fill_store_with_noise(s.prediction, 30);
    const FrameStore before = s.prediction;
    MacroblockDecision d;
    d.macroblock_type = c.macroblock_type;
    d.motion_type = c.motion_type;
    show_diagnostics_on_stderr(s);
    testing::internal::CaptureStderr();
    predict(s, d, 16, 16);
    // The exact text also fixes the number of reports: one per macroblock, not one for each plane
    // or field.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "invalid motion_type\n") << c.name;
    EXPECT_EQ(s.prediction.planes, before.planes) << c.name;
}

// Type 0 names no valid mode in either structure. MC_DMV is accepted for forward prediction of a P
// field, as tested above, but not for backward prediction.
INSTANTIATE_TEST_SUITE_P(
    Cases, InvalidMotionType,
    testing::Values(InvalidMotionCase{"frame forward", P_TYPE, FRAME_PICTURE, MB_FORWARD, 0},
                    InvalidMotionCase{"field forward", P_TYPE, TOP_FIELD, MB_FORWARD, 0},
                    InvalidMotionCase{"field backward", B_TYPE, BOTTOM_FIELD, MB_BACKWARD, MC_DMV}),
    [](const testing::TestParamInfo<InvalidMotionCase>& info) { return "case" + std::to_string(info.index); });
