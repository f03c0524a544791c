/*
 * Checks the three conformance functions by starting from a parameter set known to be valid,
 * breaking a chosen rule and comparing the exact text of the fatal error. main_level_state
 * supplies the valid set, a Case changes it, and fatal_message_of runs the check and turns its
 * outcome into a string, empty when nothing was refused. A check stops at its first failure, so
 * cases that break several rules at once also fix the order in which the rules are tested.
 * Reordering checks or rewording a message in the encoder therefore fails tests here.
 */
#include "encoder/config/conformance.h"

#include <gtest/gtest.h>

#include "tests/support/encoder_runs.h"

#include <functional>
#include <string>

#include "encoder/core/encoder_state.h"

namespace {

// 720 x 576 at 25 Hz, 15 Mbit/s, Main profile at Main level: every limit met
// exactly (720 x 576 x 25 is the Main level's sample rate).
EncoderState main_level_state()
{
    // The fields not set below, such as is_mpeg1, field_pictures, repeat_first_field and
    // intra_dc_precision, stay as EncoderState's own initialisation leaves them. The cases that
    // depend on another value set it themselves.
    EncoderState s;
    // 720 x 576 x 25 gives 10,368,000 samples per second. The sizes are even and 576 is a multiple
    // of 4, so turning on field pictures or a chroma format does not trip a size rule by itself.
    s.horizontal_size = 720;
    s.vertical_size = 576;
    s.aspect_ratio_information = 2;
    s.frame_rate_code = 3;
    s.frame_rate = 25.0;
    s.file_bit_rate = 15000000.0;
    s.vbv_buffer_size = 112;
    s.profile = 4;
    s.level = 8;
    s.progressive_sequence = 1;
    s.chroma_format = 1;
    s.video_format = 1;
    s.color_primaries = 5;
    s.transfer_characteristics = 5;
    s.matrix_coefficients = 5;
    s.display_horizontal_size = 720;
    s.display_vertical_size = 576;
    s.input_format = 2;
    s.N = 12;
    s.M = 3;
    // The f_codes are 5 and the search windows 15 in both directions. Horizontal and vertical
    // f_codes are equal, which MPEG-1 demands, so a case can set is_mpeg1 without failing on
    // motion. The vertical 5 is also the largest that Main level takes: the ProfileLevel cases
    // show 6 being refused.
    MotionSearchParams p{5, 5, 15, 15, 5, 5, 15, 15};
    // Three independent copies, so a case can spoil one record and leave the others valid. Indices
    // 0 and 2 in the cases make sure that the first and the last record are both examined.
    s.motion_params = {p, p, p};
    return s;
}

// The message of the EncoderFatal that CHECK throws, "" when it returns.
std::string fatal_message_of(const std::function<void(const EncoderState&)>& check, const EncoderState& s)
{
    // The capture has to be closed by GetCapturedStderr below. An exception of a type other than
    // EncoderFatal would leave this function with the capture still open.
    testing::internal::CaptureStderr();
    std::string message;
    try {
        check(s);
    } catch (const EncoderFatal& e) {
        message = e.what();
        // Printing the message here is what puts it into the captured text. The comparison below
        // then holds only if the check itself wrote nothing to stderr before throwing.
        write_to_standard_error(message + '\n');
    }
    const std::string err = testing::internal::GetCapturedStderr();
    // Two rules in one comparison: a check that returns must have been silent, and a check that
    // throws must leave exactly one copy of its message. A check that printed its message and then
    // threw it would show up here as a doubled line.
    EXPECT_EQ(err, message.empty() ? "" : message + "\n");
    return message;
}

// One row of a parameter table. The name becomes part of the test's name, so it must be unique
// within its suite and made of letters, digits and underscores. The change edits a fresh valid
// state, and an empty message means that the edited state must be accepted.
struct Case {
    const char* name;
    std::function<void(EncoderState&)> change;
    const char* message;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the same
// namespace as Case. Without it a failure report would show the parameter as raw bytes.
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

// Adds nothing to the GoogleTest base class; a separate type is needed because the suite name ties
// TEST_P to its own table of cases.
class ParameterRanges : public testing::TestWithParam<Case> {};

TEST_P(ParameterRanges, StopWithTheFirstFailingCheck)
{
    // Built anew for each case, so no change carries over into the next one.
    EncoderState s = main_level_state();
    GetParam().change(s);
    // The whole message is compared, not just the fact of a failure, so a state refused for a
    // different reason than the intended one fails the test.
    EXPECT_EQ(fatal_message_of(check_parameter_ranges, s), GetParam().message);
}

// Several rows hold values that break more than one rule. Widths 0 and 16384 are also multiples of
// 4096, yet the range message is expected, so the range is tested first. Limits are tried on both
// sides where the edge matters: a bit rate of 429496729200 passes and 429496729201 does not, so
// the bound is inclusive. The colour codes have a gap, with 3 refused and 4 accepted.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParameterRanges,
    testing::Values(
        Case{"valid", [](EncoderState&) {}, ""},
        Case{"width0", [](EncoderState& s) { s.horizontal_size = 0; }, "horizontal_size must be between 1 and 16383"},
        Case{"width16384", [](EncoderState& s) { s.horizontal_size = 16384; },
             "horizontal_size must be between 1 and 16383"},
        Case{"mpeg1Width4096",
             [](EncoderState& s) {
                 // 4096 breaks both the MPEG-1 limit and the ban on multiples of 4096. Expecting
                 // the MPEG-1 text fixes that limit as the earlier check.
                 s.is_mpeg1 = 1;
                 s.horizontal_size = 4096;
             },
             "horizontal_size must be less than 4096 (MPEG-1)"},
        Case{"width4096", [](EncoderState& s) { s.horizontal_size = 4096; },
             "horizontal_size must not be a multiple of 4096"},
        Case{"width8192", [](EncoderState& s) { s.horizontal_size = 8192; },
             "horizontal_size must not be a multiple of 4096"},
        Case{"oddWidth420", [](EncoderState& s) { s.horizontal_size = 721; },
             "horizontal_size must be a even (4:2:0 / 4:2:2)"},
        Case{"oddWidth444",
             [](EncoderState& s) {
                 // The evenness rule comes from subsampled chroma. With chroma_format 3 the same
                 // 721 that fails in the row above has to pass.
                 s.horizontal_size = 721;
                 s.chroma_format = 3;
             },
             ""},
        Case{"height0", [](EncoderState& s) { s.vertical_size = 0; }, "vertical_size must be between 1 and 16383"},
        Case{"mpeg1Height4096",
             [](EncoderState& s) {
                 // 4096 is also above the 2800 limit and a multiple of 4096, so this row fixes
                 // which of the three messages comes first.
                 s.is_mpeg1 = 1;
                 s.vertical_size = 4096;
             },
             "vertical size must be less than 4096 (MPEG-1)"},
        Case{"mpeg1Height2800",
             [](EncoderState& s) {
                 s.is_mpeg1 = 1;
                 s.vertical_size = 2800;
             },
             ""},
        Case{"mpeg1Height2802",
             [](EncoderState& s) {
                 // 2802 is even and below 4096, which leaves the 2800 limit as the reason for
                 // refusal. Together with the row before, it shows that 2800 itself is allowed.
                 s.is_mpeg1 = 1;
                 s.vertical_size = 2802;
             },
             "vertical size must be at most 2800 (MPEG-1)"},
        Case{"height4096", [](EncoderState& s) { s.vertical_size = 4096; },
             "vertical_size must not be a multiple of 4096"},
        Case{"oddHeight420", [](EncoderState& s) { s.vertical_size = 575; }, "vertical_size must be a even (4:2:0)"},
        Case{"oddHeightFields",
             [](EncoderState& s) {
                 // chroma_format 2 takes the 4:2:0 evenness rule out of play, so the odd height is
                 // refused on account of field pictures.
                 s.chroma_format = 2;
                 s.field_pictures = 1;
                 s.vertical_size = 575;
             },
             "vertical_size must be a even (field pictures)"},
        Case{"fields420Height",
             [](EncoderState& s) {
                 // 574 = 4 x 143 + 2: even, so it passes the plain 4:2:0 rule, but not a multiple
                 // of 4. The valid 576 = 4 x 144 would pass.
                 s.field_pictures = 1;
                 s.vertical_size = 574;
             },
             "vertical_size must be a multiple of 4 (4:2:0 field pictures)"},
        Case{"mpeg1Aspect15",
             [](EncoderState& s) {
                 s.is_mpeg1 = 1;
                 s.aspect_ratio_information = 15;
             },
             "pel_aspect_ratio must be between 1 and 14 (MPEG-1)"},
        Case{"mpeg1Aspect14",
             [](EncoderState& s) {
                 // 14 is accepted in MPEG-1, while the row after this one refuses 5 without it.
                 // The same field has a different range in each standard, and is_mpeg1 selects
                 // which one applies.
                 s.is_mpeg1 = 1;
                 s.aspect_ratio_information = 14;
             },
             ""},
        Case{"aspect5", [](EncoderState& s) { s.aspect_ratio_information = 5; },
             "aspect_ratio_information must be 1, 2, 3 or 4"},
        Case{"frameRate9", [](EncoderState& s) { s.frame_rate_code = 9; }, "frame_rate code must be between 1 and 8"},
        Case{"bitRate0", [](EncoderState& s) { s.file_bit_rate = 0.0; }, "bit_rate must be positive"},
        Case{"bitRateHuge", [](EncoderState& s) { s.file_bit_rate = 429496729201.0; },
             "bit_rate must be less than 429 Gbit/s"},
        Case{"bitRateLimit", [](EncoderState& s) { s.file_bit_rate = 429496729200.0; }, ""},
        Case{"mpeg1BitRate",
             [](EncoderState& s) {
                 // This rate is far below the general limit tried above, so the refusal can come
                 // only from the MPEG-1 rule.
                 s.is_mpeg1 = 1;
                 s.file_bit_rate = 104857201.0;
             },
             "bit_rate must be less than 104 Mbit/s (MPEG-1)"},
        Case{"vbv0", [](EncoderState& s) { s.vbv_buffer_size = 0; }, "vbv_buffer_size must be in range 1..(2^18-1)"},
        Case{"vbvHuge", [](EncoderState& s) { s.vbv_buffer_size = 262144; },
             "vbv_buffer_size must be in range 1..(2^18-1)"},
        Case{"mpeg1Vbv",
             [](EncoderState& s) {
                 // 1024 lies well inside 1..262143, so the general range check lets it through and
                 // the MPEG-1 check has to catch it.
                 s.is_mpeg1 = 1;
                 s.vbv_buffer_size = 1024;
             },
             "vbv_buffer_size must be less than 1024 (MPEG-1)"},
        Case{"chroma4", [](EncoderState& s) { s.chroma_format = 4; }, "chroma_format must be in range 1...3"},
        Case{"videoFormat5", [](EncoderState& s) { s.video_format = 5; }, "video_format must be in range 0...4"},
        Case{"primaries3", [](EncoderState& s) { s.color_primaries = 3; },
             "color_primaries must be in range 1...2 or 4...7"},
        Case{"primaries4", [](EncoderState& s) { s.color_primaries = 4; }, ""},
        Case{"transfer8", [](EncoderState& s) { s.transfer_characteristics = 8; },
             "transfer_characteristics must be in range 1...2 or 4...7"},
        Case{"matrix0", [](EncoderState& s) { s.matrix_coefficients = 0; },
             "matrix_coefficients must be in range 1...2 or 4...7"},
        Case{"displayWidth", [](EncoderState& s) { s.display_horizontal_size = 16384; },
             "display_horizontal_size must be in range 0...16383"},
        Case{"displayHeight", [](EncoderState& s) { s.display_vertical_size = -1; },
             "display_vertical_size must be in range 0...16383"},
        Case{"dcPrecision4", [](EncoderState& s) { s.intra_dc_precision = 4; },
             "intra_dc_precision must be in range 0...3"},
        Case{"inputFormat3", [](EncoderState& s) { s.input_format = 3; }, "input_format must be in range 0...2"},
        Case{"inputFormatBeforeMotion",
             [](EncoderState& s) {
                 // Both fields are invalid. The input_format message shows that the scalar fields
                 // are dealt with before the motion records are looked at.
                 s.input_format = -1;
                 s.motion_params[0].forward_hor_f_code = 0;
             },
             "input_format must be in range 0...2"},
        Case{"fCode0", [](EncoderState& s) { s.motion_params[0].forward_vert_f_code = 0; },
             "f_code must be between 1 and 9"},
        Case{"fCode10", [](EncoderState& s) { s.motion_params[2].backward_hor_f_code = 10; },
             "f_code must be between 1 and 9"},
        Case{"mpeg1FCode8",
             [](EncoderState& s) {
                 // The vertical f_code stays at 5, so the pair is unequal as well as too large.
                 // The upper limit is reported before the inequality.
                 s.is_mpeg1 = 1;
                 s.motion_params[1].forward_hor_f_code = 8;
             },
             "f_code must be le less than 8"},
        Case{"mpeg1ForwardFCodesDiffer",
             [](EncoderState& s) {
                 // The f_codes become 5 and 4 and the search window is 0. Expecting the equality
                 // message means that the f_codes of a direction are compared before its search
                 // window is tested.
                 s.is_mpeg1 = 1;
                 s.motion_params[0].forward_vert_f_code = 4;
                 s.motion_params[0].forward_hor_search = 0;
             },
             "f_code must be equal horizontally and vertically (MPEG-1)"},
        Case{"mpeg1BackwardFCodesDiffer",
             [](EncoderState& s) {
                 // 3 against the vertical 5, in the last record and in the backward direction, so
                 // the equality rule must cover both directions and not stop at an early record.
                 s.is_mpeg1 = 1;
                 s.motion_params[2].backward_hor_f_code = 3;
             },
             "f_code must be equal horizontally and vertically (MPEG-1)"},
        Case{"mpeg1FCode8BeforeEquality",
             [](EncoderState& s) {
                 // The counterpart of mpeg1FCode8 with the vertical component too large: 8 against
                 // a horizontal 5. Here too the limit comes before the equality rule.
                 s.is_mpeg1 = 1;
                 s.motion_params[0].forward_vert_f_code = 8;
             },
             "f_code must be le less than 8"},
        Case{"mpeg2FCodesMayDiffer", [](EncoderState& s) { s.motion_params[1].forward_hor_f_code = 7; }, ""},
        // Record 0's backward f_codes are never read, in MPEG-1 neither.
        Case{"mpeg1Record0BackwardIgnored",
             [](EncoderState& s) {
                 // 1 against the vertical 5 would be refused as unequal in record 1 or 2.
                 s.is_mpeg1 = 1;
                 s.motion_params[0].backward_hor_f_code = 1;
             },
             ""},
        Case{"searchZero", [](EncoderState& s) { s.motion_params[0].forward_vert_search = 0; },
             "search window must be positive"},
        Case{"backwardSearchZero", [](EncoderState& s) { s.motion_params[1].backward_hor_search = -3; },
             "search window must be positive"},
        Case{"fCodeBeforeSearch",
             [](EncoderState& s) {
                 // The forward search window and a backward f_code of the same record are both
                 // invalid, and the search window is reported. A record's forward fields are thus
                 // finished, window included, before its backward fields are begun.
                 s.motion_params[1].forward_hor_search = 0;
                 s.motion_params[1].backward_vert_f_code = 0;
             },
             "search window must be positive"},
        // Record 0 serves P pictures only; its backward fields are never read.
        Case{"record0BackwardIgnored", [](EncoderState& s) { s.motion_params[0].backward_hor_f_code = 0; }, ""}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Gives check_profile_level its own suite. Case names may repeat those of ParameterRanges, since
// the suite name keeps the full test names apart.
class ProfileLevel : public testing::TestWithParam<Case> {};

TEST_P(ProfileLevel, StopWithTheFirstFailingCheck)
{
    // check_parameter_ranges is not run first, so these cases see check_profile_level alone, even
    // for values that the other function would have refused.
    EncoderState s = main_level_state();
    GetParam().change(s);
    EXPECT_EQ(fatal_message_of(check_profile_level, s), GetParam().message);
}

// The first row sits on Main level's limits, so small steps beyond them must fail: bit rate
// 15000001, buffer size 113, vertical f_code 6. Widths of 722 and heights of 578 also push the
// sample rate over, to 722 x 576 x 25 = 10,396,800 and 720 x 578 x 25 = 10,404,000, but the size
// is reported first. Profiles 0 and 6 are within 0..15 and still undefined, which is a separate
// message from being out of range.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileLevel,
    testing::Values(
        Case{"mainAtMainLimits", [](EncoderState&) {}, ""},
        Case{"profile16", [](EncoderState& s) { s.profile = 16; }, "profile must be between 0 and 15"},
        Case{"levelMinus1", [](EncoderState& s) { s.level = -1; }, "level must be between 0 and 15"},
        Case{"profile0", [](EncoderState& s) { s.profile = 0; }, "undefined Profile"},
        Case{"profile6", [](EncoderState& s) { s.profile = 6; }, "undefined Profile"},
        Case{"spatial", [](EncoderState& s) { s.profile = 2; },
             "This encoder currently generates no scalable bitstreams"},
        Case{"snr", [](EncoderState& s) { s.profile = 3; }, "This encoder currently generates no scalable bitstreams"},
        Case{"level7", [](EncoderState& s) { s.level = 7; }, "undefined Level"},
        Case{"highAtLow",
             [](EncoderState& s) {
                 // Profile 1 and level 10 are each accepted in other rows; it is the pair that has
                 // no definition.
                 s.profile = 1;
                 s.level = 10;
             },
             "undefined profile@level combination"},
        Case{"simpleAtHigh",
             [](EncoderState& s) {
                 // Simple Profile with this state is also refused for its B pictures, as the next
                 // row shows. The combination is judged before that.
                 s.profile = 5;
                 s.level = 4;
             },
             "undefined profile@level combination"},
        Case{"simpleWithB", [](EncoderState& s) { s.profile = 5; }, "Simple Profile does not allow B pictures"},
        Case{"high444",
             [](EncoderState& s) {
                 // High Profile is wider than Main but not unlimited: 4:2:2 passes in the next
                 // row, 4:4:4 does not.
                 s.profile = 1;
                 s.chroma_format = 3;
             },
             "chroma format must be 4:2:0 or 4:2:2 in High Profile"},
        Case{"high422", [](EncoderState& s) {
                 s.profile = 1;
                 s.chroma_format = 2;
             }, ""},
        // High profile skips the repeat_first_field and DC precision checks.
        Case{"highSkipsMainRules",
             [](EncoderState& s) {
                 // Precision 3 alone is fatal in Main Profile, as dcPrecision11 shows, so a pass
                 // here depends on the profile.
                 s.profile = 1;
                 s.repeat_first_field = 1;
                 s.frame_rate_code = 1;
                 s.intra_dc_precision = 3;
             },
             ""},
        Case{"main422", [](EncoderState& s) { s.chroma_format = 2; }, "chroma format must be 4:2:0 in specified Profile"},
        Case{"repeatAt24",
             [](EncoderState& s) {
                 // Clearing progressive_sequence removes the other ground for refusal, which
                 // leaves frame_rate_code 2 as the cause.
                 s.repeat_first_field = 1;
                 s.frame_rate_code = 2;
                 s.progressive_sequence = 0;
             },
             "repeat_first_first must be zero"},
        Case{"repeatProgressive25",
             [](EncoderState& s) {
                 // The sequence is progressive in the starting state. Compared with the next row,
                 // which differs only in that flag, this shows that at code 3 it is the
                 // progressive sequence that forbids repeat_first_field.
                 s.repeat_first_field = 1;
                 s.frame_rate_code = 3;
             },
             "repeat_first_first must be zero"},
        Case{"repeatInterlaced25",
             [](EncoderState& s) {
                 s.repeat_first_field = 1;
                 s.progressive_sequence = 0;
             },
             ""},
        Case{"dcPrecision11", [](EncoderState& s) { s.intra_dc_precision = 3; },
             "11 bit DC precision only allowed in High Profile"},
        Case{"rate50AtMain",
             [](EncoderState& s) {
                 // The code and the rate in Hz are separate fields and have to be changed together
                 // to describe one real rate. 720 x 576 x 50 = 20,736,000 samples per second is
                 // also over the limit, but the picture rate is checked earlier.
                 s.frame_rate_code = 6;
                 s.frame_rate = 50.0;
             },
             "Picture rate greater than permitted in specified Level"},
        Case{"forwardHorFCode", [](EncoderState& s) { s.motion_params[0].forward_hor_f_code = 9; },
             "forward horizontal f_code greater than permitted in specified Level"},
        Case{"forwardVertFCode", [](EncoderState& s) { s.motion_params[1].forward_vert_f_code = 6; },
             "forward vertical f_code greater than permitted in specified Level"},
        Case{"backwardHorFCode", [](EncoderState& s) { s.motion_params[2].backward_hor_f_code = 9; },
             "backward horizontal f_code greater than permitted in specified Level"},
        Case{"backwardVertFCode", [](EncoderState& s) { s.motion_params[1].backward_vert_f_code = 6; },
             "backward vertical f_code greater than permitted in specified Level"},
        Case{"record0BackwardIgnored", [](EncoderState& s) { s.motion_params[0].backward_vert_f_code = 9; }, ""},
        Case{"width722", [](EncoderState& s) { s.horizontal_size = 722; },
             "Horizontal size is greater than permitted in specified Level"},
        Case{"height578", [](EncoderState& s) { s.vertical_size = 578; },
             "Vertical size is greater than permitted in specified Level"},
        Case{"sampleRateAt30",
             [](EncoderState& s) {
                 // 30 Hz is a permitted picture rate at this level and the frame size is
                 // unchanged, but 720 x 576 x 30 = 12,441,600 samples per second exceeds
                 // 10,368,000. This reaches the product check without failing on any single
                 // factor.
                 s.frame_rate_code = 5;
                 s.frame_rate = 30.0;
             },
             "Sample rate is greater than permitted in specified Level"},
        Case{"bitRateOver", [](EncoderState& s) { s.file_bit_rate = 15000001.0; },
             "Bit rate is greater than permitted in specified Level"},
        Case{"vbvOver", [](EncoderState& s) { s.vbv_buffer_size = 113; }, "vbv_buffer_size exceeds High Level limit"},
        Case{"lowLevelVbv",
             [](EncoderState& s) {
                 // The size and bit rate are brought down with the level, since the Main level
                 // values would be refused before the buffer size is reached. The buffer size of
                 // 30 is then the one value left to object to.
                 s.level = 10;
                 s.horizontal_size = 352;
                 s.vertical_size = 288;
                 s.file_bit_rate = 4000000.0;
                 s.vbv_buffer_size = 30;
                 // The starting vertical f_code of 5 is lowered for the same reason. All three
                 // records are changed because the check goes through them all.
                 for (MotionSearchParams& p : s.motion_params)
                     p.forward_vert_f_code = p.backward_vert_f_code = 4;
             },
             "vbv_buffer_size exceeds High Level limit"},
        Case{"high1440Sizes",
             [](EncoderState& s) {
                 // 1440 x 1152 x 25 = 41,472,000 samples per second, four times the Main level
                 // figure, along with a larger bit rate and buffer. Passing shows that the limits
                 // are looked up by level and not fixed at Main's.
                 s.level = 6;
                 s.horizontal_size = 1440;
                 s.vertical_size = 1152;
                 s.file_bit_rate = 60000000.0;
                 s.vbv_buffer_size = 448;
             },
             ""}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// A plain TEST, because a reserved profile is expected to write to stderr and return, an outcome
// that fatal_message_of would report as a failure.
TEST(ProfileLevel, ReservedProfileOnlyWarnsAndSkipsEveryOtherCheck)
{
    EncoderState s = main_level_state();
    s.profile = 9;
    // In Main Profile at Main level, chroma_format 3 and a width of 4000 would each be fatal, so
    // returning without a throw proves that the checks behind the profile were skipped.
    s.level = 0;
    s.chroma_format = 3;
    s.horizontal_size = 4000;
    // Done before the check so that its warning goes to stderr, where the capture can see it.
    show_diagnostics_on_stderr(s);
    testing::internal::CaptureStderr();
    EXPECT_NO_THROW(check_profile_level(s));
    // An exact match, so the warning must appear once and with nothing around it.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Warning: profile uses a reserved value, conformance checks skipped\n");
}

}  // namespace

namespace {

// One row for the bit rate test. The rate is kept apart from EncoderState because
// check_bit_rate_for_reaction takes it as an argument; the state's own file_bit_rate stays at 15
// Mbit/s and plays no part in the expected messages.
struct ReactionCase {
    int32_t frame_rate_code;
    double frame_rate;
    int32_t r;
    double bit_rate;
    const char* message;
};

}  // namespace

// With r 0 the rate control derives r = 2 x bit rate / frame rate, rounded:
// a bit rate below a quarter of the frame rate is refused, naming the file,
// its frame rate and the least bit rate; an r of the file's own takes any.
TEST(BitRateForReaction, ABitRateThatDerivesNoReactionParameterIsRefused)
{
    // Rows come in pairs around the threshold. At 25 Hz, 2 x 6.24 / 25 = 0.4992 rounds to 0 and is
    // refused, while 2 x 6.25 / 25 = 0.5 rounds to 1 and passes. At 24000/1001 Hz a quarter of the
    // rate is about 5.994006, so 5.994 is just too small; the message gives 5.9941, rounded up, so
    // that the value it names is itself accepted. The last row sets r to 7 and may use a rate as
    // low as 1.
    for (const ReactionCase& c : {
             ReactionCase{3, 25.0, 0, 6.24,
                          "BITRATE must be at least 6.25 bit/s: parameter file /srv/p q.par (frame_rate_code 3, r 0) "
                          "derives the reaction parameter r = 2 x BITRATE / 25, which must be positive"},
             ReactionCase{3, 25.0, 0, 6.25, ""},
             ReactionCase{1, 24000.0 / 1001.0, 0, 5.994,
                          "BITRATE must be at least 5.9941 bit/s: parameter file /srv/p q.par (frame_rate_code 1, r "
                          "0) derives the reaction parameter r = 2 x BITRATE / 23.976, which must be positive"},
             ReactionCase{1, 24000.0 / 1001.0, 0, 5.9941, ""},
             ReactionCase{8, 60.0, 0, 14.99,
                          "BITRATE must be at least 15 bit/s: parameter file /srv/p q.par (frame_rate_code 8, r 0) "
                          "derives the reaction parameter r = 2 x BITRATE / 60, which must be positive"},
             ReactionCase{3, 25.0, 7, 1.0, ""},
         }) {
        // frame_rate_code and frame_rate are both set, since the message prints the code and the
        // threshold is computed from the rate.
        EncoderState s = main_level_state();
        s.frame_rate_code = c.frame_rate_code;
        s.frame_rate = c.frame_rate;
        s.r = c.r;
        // fatal_message_of passes nothing but the state, so this wrapper binds the bit rate and
        // the two names that the message must quote. The reference to c is valid because the
        // wrapper is used within the same loop pass.
        const auto check = [&c](const EncoderState& state) {
            check_bit_rate_for_reaction(state, c.bit_rate, "BITRATE", "/srv/p q.par");
        };
        // All rows share one test, so the code and rate are added to tell which of them failed.
        EXPECT_EQ(fatal_message_of(check, s), c.message) << c.frame_rate_code << " " << c.bit_rate;
    }
}
