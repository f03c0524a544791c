/*
 * Checks the rate controller against values worked out by hand, from the start of a sequence to
 * the end of a picture. The calls under test share state through the rate_control member of one
 * EncoderState: sequence initialisation sets complexities and virtual buffers, the GOP call adds
 * to the budget R, the picture call turns R into a target T, and macroblock calls weigh the bits
 * written since S against shares of T. Tests of later stages set those fields directly instead of
 * running the earlier calls. The VBV delay tests follow their own timeline in decoding_time,
 * held_picture_delay and bitcnt_EOP.
 */
#include "encoder/ratecontrol/rate_control.h"

#include <gtest/gtest.h>

#include "encoder/stream/bit_writer.h"
#include "encoder/core/encoder_state.h"
#include "tests/support/encoder_runs.h"
#include "tests/support/encoder_geometry.h"
#include "tests/support/stream_capture.h"

namespace {

class RateControlTest : public testing::Test {
protected:
    RateControlTest()
    {
        set_up_encoder_geometry(s, EncoderGeometry{});
        // 5000000 bits per second at 25 frames per second is 200000 bits per frame, the unit
        // behind the budgets and targets expected below.
        s.bit_rate = 5000000.0;
        s.frame_rate = 25.0;
        s.vbv_buffer_size = 112;
        // The picture type selects the complexity and virtual buffer in use, so tests of P and B
        // pictures overwrite it.
        s.picture_coding_type = I_TYPE;
    }

    // Advances the bit count by n; rate control looks at counts only, so the content is
    // irrelevant. Writes at most 32 bits per call: 123 goes out as 32, 32, 32 and 27. Zero or a
    // negative n writes nothing.
    void write_zero_bits(int32_t n)
    {
        for (; n > 0; n -= std::min(n, 32))
            write_bits(s, 0, std::min(n, 32));
    }

    // Both capture and rc are initialised from s, so s has to be declared before them.
    EncoderState s;
    StreamCapture capture{s};
    RateControl& rc = s.rate_control;
};

TEST_F(RateControlTest, SequenceInitialisationDerivesEveryZeroParameterAt5Mbits)
{
    rate_init_sequence(s);
    // Twice the bits of one frame: 2 * 5000000 / 25.
    EXPECT_EQ(rc.r, 400000);
    // The complexities are 160, 60 and 42 times bit_rate / 115, rounded to the nearest integer; Xi
    // is 6956521.7 before rounding.
    EXPECT_EQ(rc.Xi, 6956522);
    EXPECT_EQ(rc.Xp, 2608696);
    EXPECT_EQ(rc.Xb, 1826087);
    EXPECT_EQ(rc.d0i, 129032);
    EXPECT_EQ(rc.d0p, 129032);
    EXPECT_EQ(rc.d0b, 180645);
    EXPECT_EQ(rc.avg_act, 400.0);
    EXPECT_EQ(capture.stats(),
              "\nrate control: sequence initialization\n"
              " initial global complexity measures (I,P,B): Xi=6956522, Xp=2608696, Xb=1826087\n"
              " reaction parameter: r=400000\n"
              " initial virtual buffer fullness (I,P,B): d0i=129032, d0p=129032, d0b=180645\n"
              " initial average activity: avg_act=400.0\n");
}

TEST_F(RateControlTest, SequenceInitialisationKeepsGivenValuesAndClearsTheVbvModel)
{
    // Non-zero parameters count as given by the user, negative ones included, and must survive; Xp
    // and d0i stay zero and are derived.
    s.r = 1000;
    s.avg_act = 12.5;
    s.Xi = 7;
    s.d0b = -3;
    // Leftovers of an earlier run, which initialisation has to wipe so that the next sequence
    // starts with an empty budget and timeline.
    rc.R = 99;
    rc.decoding_time = 5.0;
    rc.held_picture_delay = 6.0;
    rc.bitcnt_EOP = 800;
    rate_init_sequence(s);
    EXPECT_EQ(rc.r, 1000);
    EXPECT_EQ(rc.avg_act, 12.5);
    EXPECT_EQ(rc.Xi, 7);
    EXPECT_EQ(rc.Xp, 2608696);
    // 10 * 1000 / 31 = 322.58, rounded up.
    EXPECT_EQ(rc.d0i, 323);  // from the given r
    EXPECT_EQ(rc.d0b, -3);
    EXPECT_EQ(rc.R, 0);
    EXPECT_EQ(rc.decoding_time, 0.0);
    EXPECT_EQ(rc.held_picture_delay, 0.0);
    EXPECT_EQ(rc.bitcnt_EOP, 0);
}

TEST_F(RateControlTest, ReactionParameterMustBePositive)
{
    // The first pair derives r from the bit rate: 2 * 6 / 25 = 0.48 rounds to 0. The second passes
    // a negative r directly.
    for (const auto& [bit_rate, r] : {std::pair{6.0, 0}, std::pair{5000000.0, -1}}) {
        s.bit_rate = bit_rate;
        s.r = r;
        testing::internal::CaptureStderr();
        EXPECT_TRUE(fails_with_message_on_stderr([&] { rate_init_sequence(s); }));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "reaction parameter r must be positive\n");
    }
}

TEST_F(RateControlTest, GopBudgetCarriesOverAndFieldPicturesCountTwice)
{
    rate_init_gop(s, 0, 0);
    EXPECT_EQ(rc.R, 200000);
    EXPECT_EQ(rc.Np, 0);
    EXPECT_EQ(rc.Nb, 0);

    // An overspent GOP leaves a negative R, and the next GOP has to pay it back out of its own
    // bits.
    rc.R = -50000;
    s.field_pictures = 1;
    rate_init_gop(s, 2, 9);
    EXPECT_EQ(rc.R, -50000 + 12 * 200000);
    EXPECT_EQ(rc.Np, 5);
    EXPECT_EQ(rc.Nb, 18);
    // The captured text also holds the report of the first GOP, so only the last report is
    // compared.
    EXPECT_EQ(capture.stats().substr(capture.stats().rfind("\nrate control")),
              "\nrate control: new group of pictures (GOP)\n"
              " target number of bits for GOP: R=2350000\n"
              " number of P pictures in GOP: Np=5\n"
              " number of B pictures in GOP: Nb=18\n");
}

TEST_F(RateControlTest, OneIPictureGopTargetsTheWholeBudget)
{
    rate_init_sequence(s);
    rate_init_gop(s, 0, 0);
    write_zero_bits(123);
    rate_init_picture(s, s.new_ref_orig[0]);
    EXPECT_EQ(rc.T, 200000);
    EXPECT_EQ(rc.fullness, 129032);
    // S holds the stream position at the start of the picture, here after 123 bits, so that later
    // calls can subtract it to get the picture's own bits.
    EXPECT_EQ(rc.S, 123);
    // Macroblock calls add to Q and activity_sum, so both must restart from zero with each
    // picture.
    EXPECT_EQ(rc.Q, 0);
    EXPECT_EQ(rc.activity_sum, 0.0);
    EXPECT_TRUE(capture.stats().ends_with("\nrate control: start of picture\n target number of bits: T=200000\n"));
}

TEST_F(RateControlTest, PictureTargetsFollowTheComplexities)
{
    struct Case {
        int32_t type;
        int32_t expected_target;
        int32_t expected_fullness;
    };
    // R 1000000, Np 2, Nb 4, Xi 300, Xp 150, Xb 70:
    // I: 1e6 / (1 + 2*150/300 + 4*70/(1.4*300)) = 375000
    // P: 1e6 / (2 + 4*70/(1.4*150)) = 300000
    // B: 1e6 / (4 + 1.4*2*150/70) = 100000
    for (const Case& c : {Case{I_TYPE, 375000, 11}, Case{P_TYPE, 300000, 22}, Case{B_TYPE, 100000, 33}}) {
        // Everything is set again for each type, so no case depends on what the previous call left
        // behind.
        rc.R = 1000000;
        rc.Np = 2;
        rc.Nb = 4;
        rc.Xi = 300;
        rc.Xp = 150;
        rc.Xb = 70;
        rc.d0i = 11;
        rc.d0p = 22;
        rc.d0b = 33;
        s.picture_coding_type = c.type;
        rate_init_picture(s, s.new_ref_orig[0]);
        EXPECT_EQ(rc.T, c.expected_target) << c.type;
        EXPECT_EQ(rc.fullness, c.expected_fullness) << c.type;
    }
}

TEST_F(RateControlTest, TargetIsRaisedToAnEighthOfAFramesBits)
{
    // With no P or B pictures left the plain target would be R itself, 1000; the floor is 5000000
    // / (8 * 25) = 25000.
    rc.R = 1000;
    rc.Xi = rc.Xp = rc.Xb = 1;
    rate_init_picture(s, s.new_ref_orig[0]);
    EXPECT_EQ(rc.T, 25000);
}

TEST(BlockVariance, FlatAndStripedBlocks)
{
    uint8_t samples[16 * 16] = {};
    EXPECT_EQ(block_variance(samples, 16), 0.0);
    for (int row = 0; row < 16; ++row)
        for (int col = 0; col < 16; ++col)
            samples[row * 16 + col] = row % 2 ? 255 : 0;
    // Mean 127.5, mean of squares 32512.5.
    EXPECT_EQ(block_variance(samples, 16), 16256.25);
    // Every other row only: one field, flat.
    EXPECT_EQ(block_variance(samples, 32), 0.0);
}

// Fills the luma plane with rows alternating 0 and 255 in the first
// macroblock and a ramp elsewhere.
void fill_striped_macroblock(EncoderState& s)
{
    uint8_t* y = s.new_ref_orig[0];
    for (int32_t j = 0; j < s.frame_height; ++j)
        for (int32_t i = 0; i < s.frame_width; ++i)
            y[j * s.frame_width + i] = static_cast<uint8_t>(i < 16 && j < 16 ? (j % 2 ? 255 : 0) : (i + j) % 4);
}

TEST_F(RateControlTest, ActivityIsOnePlusTheSmallestBlockVariance)
{
    fill_striped_macroblock(s);
    compute_activities(s, s.new_ref_orig[0]);
    // Frame blocks contain both row values, so each has variance 16256.25, and the 1 is added on
    // top.
    EXPECT_EQ(s.mb_info[0].activity, 16257.25);
    EXPECT_GT(s.mb_info[1].activity, 1.0);
}

TEST_F(RateControlTest, InterlacedFramePicturesAlsoTryFieldBlocks)
{
    s.progressive_sequence = 0;
    fill_striped_macroblock(s);
    compute_activities(s, s.new_ref_orig[0]);
    // Split into fields, the striped macroblock has one all-0 and one all-255 field. Their
    // variance is 0, so the minimum drops to 0 and the activity to 1.
    EXPECT_EQ(s.mb_info[0].activity, 1.0);
}

TEST_F(RateControlTest, BottomFieldPicturesMeasureTheOddLines)
{
    set_up_encoder_geometry(s, EncoderGeometry{.width = 32, .height = 64, .field_pictures = 1});
    uint8_t* y = s.new_ref_orig[0];
    // Even lines flat, odd lines alternating 0/255 every field line in the first macroblock.
    for (int32_t j = 0; j < s.frame_height; ++j)
        for (int32_t i = 0; i < s.frame_width; ++i)
            y[j * s.frame_width + i] = static_cast<uint8_t>(j % 2 == 1 && i < 16 ? ((j / 2) % 2 ? 255 : 0) : 50);
    // The same frame pointer is passed for both parities; picture_structure alone decides which
    // lines are measured. The top field sees the constant 50.
    s.picture_structure = TOP_FIELD;
    compute_activities(s, y);
    EXPECT_EQ(s.mb_info[0].activity, 1.0);
    s.picture_structure = BOTTOM_FIELD;
    compute_activities(s, y);
    EXPECT_EQ(s.mb_info[0].activity, 16257.25);
    EXPECT_EQ(s.mb_info[1].activity, 1.0);
}

TEST_F(RateControlTest, InitialQuantiserScaleFromTheFullness)
{
    rc.r = 400000;
    rc.fullness = 129032;
    s.q_scale_type = 0;
    // Qj = 129032 * 31 / 400000 is just under 10; it rounds to 10 and doubles to 20.
    EXPECT_EQ(rate_initial_mquant(s), 20);
    EXPECT_EQ(rc.last_computed_mquant, 20);
    s.q_scale_type = 1;
    EXPECT_EQ(rate_initial_mquant(s), 20);
    rc.fullness = 0;
    // A fullness of zero is lifted to the smallest legal scale: 1 in the non-linear case, 2 in the
    // linear one.
    EXPECT_EQ(rate_initial_mquant(s), 1);
    s.q_scale_type = 0;
    EXPECT_EQ(rate_initial_mquant(s), 2);
    rc.fullness = 10 * 400000;
    // Qj is 310 here, far above either range, so the result is the upper limit of each scale, 62
    // and then 112.
    EXPECT_EQ(rate_initial_mquant(s), 62);
    s.q_scale_type = 1;
    EXPECT_EQ(rate_initial_mquant(s), 112);
}

// With r = 31 and an activity equal to avg_act, the computed scale of the
// first macroblock is 2 * round(fullness) (or round(2 * fullness) with the
// non-linear scale).
class MacroblockQuantiser : public RateControlTest {
protected:
    void SetUp() override
    {
        // r = 31 cancels the factor 31, equal activities make the modulation 1, and T = 0 removes
        // the target share, which leaves fullness as the only input.
        rc.r = 31;
        rc.avg_act = 400.0;
        s.mb_info[0].activity = 400.0;
        rc.S = bits_written(s);
        rc.T = 0;
    }

    // Sets the previous scale on each call, because rate_macroblock_mquant overwrites it with its
    // result and the hold rule compares against it.
    int32_t mquant_for(int32_t fullness, int32_t last_computed)
    {
        rc.fullness = fullness;
        rc.last_computed_mquant = last_computed;
        return rate_macroblock_mquant(s, 0);
    }
};

TEST_F(MacroblockQuantiser, LinearScaleClampingAndHoldRule)
{
    struct Case {
        int32_t fullness;
        int32_t last_computed;
        int32_t expected;
    };
    // Clamping comes before the hold test: 80 first becomes 62, and only then does it lie within 4
    // of 60.
    const Case cases[] = {
        {12, 20, 20},  // computed 24 is within 4 of 20: held
        {13, 20, 26},  // computed 26 is not
        {40, 20, 62},  // computed 80 becomes 62
        {40, 60, 60},  // 62 is held at 60
        {0, 20, 2},    // computed 0
        {-5, 20, 2},   // negative
        {3, 4, 6},     // no hold below 8
        {4, 10, 10},   // computed 8 is held
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mquant_for(c.fullness, c.last_computed), c.expected) << c.fullness << " " << c.last_computed;
        // A held scale also stays the reference for the next macroblock, so small drifts in one
        // direction add up until they pass the threshold.
        EXPECT_EQ(rc.last_computed_mquant, c.expected);
    }
}

TEST_F(MacroblockQuantiser, NonLinearScaleRoundsThroughTheCodeTable)
{
    s.q_scale_type = 1;
    // 30 lies midway between the table values 28 and 32 and goes to the upper one.
    EXPECT_EQ(mquant_for(15, 0), 32);  // computed 30: code 18
    EXPECT_EQ(mquant_for(0, 0), 1);
    EXPECT_EQ(mquant_for(100, 0), 112);
    EXPECT_EQ(mquant_for(-3, 0), 1);
}

TEST_F(MacroblockQuantiser, FullnessFollowsBitsSpentAgainstTheTargetShare)
{
    set_up_encoder_geometry(s, EncoderGeometry{.width = 64, .height = 16});  // 4 macroblocks
    for (MacroblockInfo& mb : s.mb_info)
        mb.activity = 400.0;
    // Makes Qj equal to dj / 250, so one macroblock's share of the target moves it by exactly 1.
    rc.r = 31 * 250;
    rc.T = 1000;  // 250 per macroblock
    rc.fullness = 2000;
    rc.S = bits_written(s);
    rc.last_computed_mquant = 0;
    // dj = 2000 + 0 - 2 * 250 = 1500: Qj 6, scale 12.
    EXPECT_EQ(rate_macroblock_mquant(s, 2), 12);
    write_zero_bits(125);
    // Without this reset the previous 12 would be within 4 of 14 and the hold rule would return
    // 12.
    rc.last_computed_mquant = 0;
    // dj = 2000 + 125 - 500 = 1625: Qj 6.5, scale 14.
    EXPECT_EQ(rate_macroblock_mquant(s, 2), 14);
    // Both calls count even though they name the same macroblock: 12 + 14 for Q, 2 * 400 for the
    // activities.
    EXPECT_EQ(rc.Q, 26);
    EXPECT_EQ(rc.activity_sum, 800.0);
}

TEST_F(MacroblockQuantiser, ActivityModulatesTheScale)
{
    // N = (2a + avg) / (a + 2 avg): 2 for a busy macroblock, 0.5 for a flat one.
    s.mb_info[0].activity = 1e12;
    // Qj 5 times 2 is 10, doubled to 20.
    EXPECT_EQ(mquant_for(5, 0), 20);
    s.mb_info[0].activity = 1e-12;
    EXPECT_EQ(mquant_for(8, 0), 8);
}

TEST_F(RateControlTest, EndOfPictureUpdatesTheTypesComplexityAndFullness)
{
    // 48 x 48: 9 macroblocks.
    rc.R = 200000;
    rc.T = 150000;
    rc.fullness = 1000;
    // Q holds the sum of the nine macroblock scales until the end of the picture, which divides it
    // by the macroblock count.
    rc.Q = 9 * 10;
    rc.Np = 3;
    rc.Nb = 4;
    rc.activity_sum = 9 * 50.0;
    rc.Xi = 1;
    rc.Xb = 2;
    rc.d0i = 3;
    rc.d0b = 4;
    rc.S = bits_written(s);
    write_zero_bits(100000);
    s.picture_coding_type = P_TYPE;
    rate_end_picture(s);
    // S changes meaning here: from the start position to the number of bits the picture used.
    EXPECT_EQ(rc.S, 100000);
    EXPECT_EQ(rc.R, 100000);
    EXPECT_EQ(rc.Xp, 500000);  // 100000 * 0.5 * 10
    // Spending 50000 bits less than the target lowers the buffer by as much, and it may go below
    // zero.
    EXPECT_EQ(rc.fullness, 1000 + 100000 - 150000);
    EXPECT_EQ(rc.d0p, -49000);
    EXPECT_EQ(rc.Np, 2);
    EXPECT_EQ(rc.Nb, 4);
    EXPECT_EQ(rc.avg_act, 50.0);
    EXPECT_EQ(capture.stats(),
              "\nrate control: end of picture\n"
              " actual number of bits: S=100000\n"
              " average quantization parameter Q=10.0\n"
              " remaining number of bits in GOP: R=100000\n"
              " global complexity measures (I,P,B): Xi=1, Xp=500000, Xb=2\n"
              " virtual buffer fullness (I,P,B): d0i=3, d0p=-49000, d0b=4\n"
              " remaining number of P pictures in GOP: Np=2\n"
              " remaining number of B pictures in GOP: Nb=4\n"
              " average activity: avg_act=50.0\n");
}

TEST_F(RateControlTest, EndOfPictureIsRoundedUpToAWholeByte)
{
    write_zero_bits(1000);
    mark_end_of_picture(s);
    EXPECT_EQ(rc.bitcnt_EOP, 1000);
    write_zero_bits(1);
    mark_end_of_picture(s);
    // 1001 bits need 126 bytes, which is 1008 bits; 1000 is already a multiple of 8 and stays.
    EXPECT_EQ(rc.bitcnt_EOP, 1008);
}

class VbvDelay : public RateControlTest {
protected:
    struct Result {
        int32_t vbv_delay;
        std::string err;
    };

    // Takes the total stream length to reach, not an increment, and writes nothing when the stream
    // is already that long.
    Result vbv_after_bits(int32_t bits)
    {
        write_zero_bits(bits - bits_written(s));
        show_diagnostics_on_stderr(s);
        testing::internal::CaptureStderr();
        compute_vbv_delay(s, bits_written(s));
        return {rc.vbv_delay, testing::internal::GetCapturedStderr()};
    }
};

TEST_F(VbvDelay, FirstPictureStartsFromASevenEighthsFullBuffer)
{
    const Result result = vbv_after_bits(1000);
    // 112 * 16384 * 7 / 8 = 1605632 bits last 28901.376 ticks of the 90 kHz clock at 5 Mbit/s. The
    // 1000 bits already sent take 18 ticks, and the remainder is truncated.
    EXPECT_EQ(result.vbv_delay, 28883);
    EXPECT_EQ(result.err, "");
    EXPECT_DOUBLE_EQ(rc.decoding_time, 28901.376);
    EXPECT_EQ(capture.stats(), "\nvbv_delay=28883 (bitcount=1000, decoding_time=28901.38, bitcnt_EOP=0)\n");
}

TEST_F(VbvDelay, LaterFramePicturesAdvanceByTheHeldReferenceDuration)
{
    vbv_after_bits(1000);
    mark_end_of_picture(s);
    // One frame at 25 per second lasts 90000 / 25 ticks. It is held back and added only when the
    // next reference picture is decoded.
    EXPECT_EQ(rc.held_picture_delay, 3600.0);
    vbv_after_bits(200000);
    EXPECT_DOUBLE_EQ(rc.decoding_time, 28901.376 + 3600.0);
    EXPECT_EQ(rc.vbv_delay, static_cast<int32_t>(28901.376 + 3600.0 - 200000 * 90000.0 / 5000000.0));
}

TEST_F(VbvDelay, OverflowIsReportedAndClamped)
{
    // A non-zero decoding_time makes this a later picture, so the held delay is added: 66000 +
    // 4000 = 70000. That exceeds both the 33030 ticks in which the 112 * 16384 bit buffer drains
    // and the 16-bit limit of 65535.
    rc.decoding_time = 66000.0;
    rc.held_picture_delay = 4000.0;
    const Result result = vbv_after_bits(0);
    EXPECT_EQ(result.vbv_delay, 65535);
    EXPECT_EQ(result.err, "vbv_delay overflow!\nvbv_delay overflow: 70000\n");
    EXPECT_EQ(capture.stats(), "\nvbv_delay=70000 (bitcount=0, decoding_time=70000.00, bitcnt_EOP=0)\n");
}

TEST_F(VbvDelay, UnderflowIsReportedAndClamped)
{
    s.bit_rate = 90000.0;  // one tick per bit
    rc.decoding_time = 100.0;
    rc.bitcnt_EOP = 0;
    const Result result = vbv_after_bits(105);
    EXPECT_EQ(result.vbv_delay, 0);
    EXPECT_EQ(result.err, "vbv_delay underflow: -5\n");
    // The statistics keep the raw value, 100 - 105; only the stored delay is clamped to 0.
    EXPECT_TRUE(capture.stats().starts_with("\nvbv_delay=-5 (bitcount=105,"));
}

TEST_F(VbvDelay, BufferEmptiedBeforeThePreviousPictureEndedIsAnUnderflowUnlessLowDelay)
{
    struct Case {
        int32_t low_delay;
        const char* err;
    };
    const Case cases[] = {
        {0, "vbv_delay underflow! (decoding_time=100.0, t_EOP=200.0\n)vbv_delay underflow: -100\n"},
        {1, "vbv_delay underflow: -100\n"},  // only the clamp
    };
    s.bit_rate = 90000.0;
    for (const Case& c : cases) {
        s.low_delay = c.low_delay;
        // Each call advances decoding_time and replaces the held delay, so both are put back for
        // the second case.
        rc.decoding_time = 100.0;
        rc.held_picture_delay = 0.0;
        rc.bitcnt_EOP = 200;
        const Result result = vbv_after_bits(200);
        EXPECT_EQ(result.vbv_delay, 0);
        EXPECT_EQ(result.err, c.err);
    }
}

TEST_F(VbvDelay, FieldPicturesAdvanceOneFieldPeriodPerReferenceFrame)
{
    s.field_pictures = 1;
    s.progressive_sequence = 0;
    // Makes TOP_FIELD the first field of each frame; for reference pictures the advance depends on
    // whether the field is first or second.
    s.top_field_first = 1;
    s.vbv_buffer_size = 1000;
    // 14336 is seven eighths of 16384, the bits in one unit of vbv_buffer_size.
    const double start = 1000 * 14336 * 90000.0 / 5000000.0;
    struct Step {
        int32_t type;
        int32_t structure;
        double decoding_time;
    };
    // The order matters, since each step adds to the decoding time left by the one before.
    const Step steps[] = {
        {I_TYPE, TOP_FIELD, start},                    // first picture
        {P_TYPE, BOTTOM_FIELD, start + 1800.0},        // held 3600 minus a field period
        {P_TYPE, TOP_FIELD, start + 3600.0},           // first field: one field period
        {P_TYPE, BOTTOM_FIELD, start + 3600.0},        // second field: held 1800 minus 1800
        {B_TYPE, TOP_FIELD, start + 5400.0},           // B fields: one field period each
        {B_TYPE, BOTTOM_FIELD, start + 7200.0},
    };
    for (const Step& step : steps) {
        s.picture_coding_type = step.type;
        s.picture_structure = step.structure;
        vbv_after_bits(bits_written(s) + 8);
        EXPECT_DOUBLE_EQ(rc.decoding_time, step.decoding_time) << step.type << " " << step.structure;
    }
}

TEST_F(VbvDelay, RepeatedFieldsLengthenTheDisplayDuration)
{
    struct Case {
        int32_t progressive_sequence;
        int32_t repeat_first_field;
        int32_t top_field_first;
        double duration;
    };
    // Progressive sequences repeat whole frames: 1, 2 or 3 periods of 3600. Interlaced ones repeat
    // a single field, giving three fields of 1800.
    const Case cases[] = {
        {1, 0, 0, 3600.0}, {1, 1, 0, 7200.0}, {1, 1, 1, 10800.0}, {0, 0, 0, 3600.0}, {0, 1, 1, 5400.0},
    };
    for (const Case& c : cases) {
        s.progressive_sequence = c.progressive_sequence;
        s.repeat_first_field = c.repeat_first_field;
        s.top_field_first = c.top_field_first;
        // Any non-zero time keeps the call from being taken for the first picture of the sequence.
        rc.decoding_time = 1.0;
        rc.held_picture_delay = 0.0;
        vbv_after_bits(bits_written(s) + 8);
        EXPECT_EQ(rc.held_picture_delay, c.duration);
    }
}

}  // namespace
