/*
 * Checks how a text parameter file becomes encoder state, and how that state drives set-up and
 * whole encoding runs. Tests change fields of a default text, write it into a temporary folder and
 * run an encoder step under run_capturing, which hands back the fatal message and the standard
 * error text. ParameterFileTest holds that path; the parameterised suites inherit it and add
 * tables of cases, QuantMatrices adds the matrix step on the same state, and RunEncoder goes from
 * file to stream through run_encoder. A state has to be read before its matrices are loaded or the
 * encoder is initialised. Messages are compared character for character, so their wording and
 * order are fixed here.
 */
#include "encoder/config/parameters.h"
#include "encoder/sequence/sequence.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "encoder/core/encoder_state.h"
#include "tests/support/encoder_runs.h"
#include "tests/support/parameter_file.h"
#include "tests/support/picture_files.h"
#include "tests/support/test_card.h"
#include "tests/support/test_files.h"

namespace {

// Result of one read. After a fatal error the state holds whatever was filled in before the throw,
// so tests check fatal before they rely on fields.
struct ReadOutcome {
    EncoderState s;
    std::string err;    // everything written to standard error
    std::string fatal;  // the message of the fatal error, "" when none
};

// Runs STEP and collects standard error and the fatal message.
std::string run_capturing(const std::function<void()>& step, std::string& err)
{
    // GoogleTest allows one standard error capture at a time, so STEP must not start its own and
    // calls of run_capturing must follow each other, not nest.
    testing::internal::CaptureStderr();
    std::string fatal;
    try {
        step();
    } catch (const EncoderFatal& e) {
        // Copied into a string because the exception object is gone after the handler.
        fatal = e.what();
        // Written while the capture is still on, so a fatal message also ends up in ERR, after any
        // warnings. This is why tests expect err to equal fatal plus a line break.
        write_to_standard_error(fatal + '\n');
    }
    err = testing::internal::GetCapturedStderr();
    return fatal;
}

// Base of the suites here. GoogleTest builds a new fixture object for each test, so a test starts
// with its own TempDir and no state from the one before.
class ParameterFileTest : public testing::Test {
protected:
    ReadOutcome read(const ParameterFileText& text)
    {
        text.write(par_path());
        return read_file(par_path().string());
    }

    // Writes CONTENT byte for byte, for files that are cut short, lack the last line break or
    // break the line limits.
    ReadOutcome read_raw(const std::string& content)
    {
        write_file_bytes(par_path(), content);
        return read_file(par_path().string());
    }

    // Reads NAME without creating it, so a missing file, a folder or a device can be passed as
    // well.
    ReadOutcome read_file(const std::string& name)
    {
        ReadOutcome outcome;
        // Has to come before the read: the warnings are issued during it and would otherwise not
        // be in the captured text.
        show_diagnostics_on_stderr(outcome.s);
        outcome.fatal = run_capturing([&] { read_parameter_file(outcome.s, name); }, outcome.err);
        return outcome;
    }

    // The same path on each call, so a later write within a test replaces the earlier file.
    std::filesystem::path par_path() const { return dir.file("test.par"); }

    TempDir dir;
};

// Gives many fields a value of their own, so a swap of two lines in the reader shows up. The
// values must also agree with each other, since err has to stay empty: N = 6 is a multiple of M =
// 2, and M = 2 takes 1 + 2 * (2 - 1) = 3 motion lines.
TEST_F(ParameterFileTest, FillsTheFieldsInTheFileOrder)
{
    ParameterFileText text;
    text.set("comment_text", "first line as it is")
        .set("recon_name_pattern", "rec%03d  and a comment")
        .set("stats_file_name", "statistics.txt")
        .set("input_format", 1)
        .set("frame_count", 7)
        .set("first_frame_number", 5)
        .set("N", 6)
        .set("M", 2)
        .set("bit_rate", "4500000.5")
        .set("qscale_tab", "1 0 1")
        .set("r", 123)
        .set("avg_act", "250.5")
        .set("d0b", -4)
        .set_motion_lines({"3 2 20 10", "1 2 3 4", "2 1 5 6"});
    const ReadOutcome out = read(text);
    ASSERT_EQ(out.fatal, "");
    EXPECT_EQ(out.err, "");
    // The first line is kept whole with its line break, while the file names below end at the
    // first white space: "rec%03d  and a comment" gives "rec%03d".
    EXPECT_EQ(out.s.comment_text, "first line as it is\n");
    EXPECT_EQ(out.s.recon_name_pattern, "rec%03d");
    EXPECT_EQ(out.s.stats_file_name, "statistics.txt");
    EXPECT_EQ(out.s.input_format, 1);
    EXPECT_EQ(out.s.frame_count, 7);
    EXPECT_EQ(out.s.first_frame_number, 5);
    EXPECT_EQ(out.s.N, 6);
    EXPECT_EQ(out.s.M, 2);
    EXPECT_EQ(out.s.horizontal_size, 176);
    // Exact comparison works because .5 has an exact binary form; a value such as 0.1 would not be
    // as clear a check.
    EXPECT_EQ(out.s.file_bit_rate, 4500000.5);
    EXPECT_EQ(out.s.qscale_tab[0], 1);
    EXPECT_EQ(out.s.qscale_tab[1], 0);
    EXPECT_EQ(out.s.qscale_tab[2], 1);
    EXPECT_EQ(out.s.r, 123);
    EXPECT_EQ(out.s.avg_act, 250.5);
    EXPECT_EQ(out.s.d0b, -4);
    EXPECT_EQ(out.s.frame_rate, 25.0);
    // An assertion that stops the test, as the lines below index into the vector.
    ASSERT_EQ(out.s.motion_params.size(), 2u);
    // A motion line holds horizontal f_code, vertical f_code, horizontal search and vertical
    // search. Entry 0 has one forward line, "3 2 20 10"; entry 1 takes two, forward "1 2 3 4" and
    // then backward "2 1 5 6".
    EXPECT_EQ(out.s.motion_params[0].forward_hor_f_code, 3);
    EXPECT_EQ(out.s.motion_params[0].forward_vert_search, 10);
    EXPECT_EQ(out.s.motion_params[1].forward_hor_f_code, 1);
    EXPECT_EQ(out.s.motion_params[1].forward_vert_search, 4);
    EXPECT_EQ(out.s.motion_params[1].backward_hor_f_code, 2);
    EXPECT_EQ(out.s.motion_params[1].backward_vert_f_code, 1);
    EXPECT_EQ(out.s.motion_params[1].backward_hor_search, 5);
    EXPECT_EQ(out.s.motion_params[1].backward_vert_search, 6);
}

// Flags are stored as a truth value, not as the number read: 7, 2 and -1 become 1, and 0 stays 0.
// Code that compares a flag with 1 depends on this.
TEST_F(ParameterFileTest, FlagsBecomeZeroOrOne)
{
    ParameterFileText text;
    text.set("low_delay", 7).set("concealment_tab", "2 0 -1").set("repeat_first_field", 0);
    const ReadOutcome out = read(text);
    ASSERT_EQ(out.fatal, "");
    EXPECT_EQ(out.s.low_delay, 1);
    EXPECT_EQ(out.s.concealment_tab[0], 1);
    EXPECT_EQ(out.s.concealment_tab[1], 0);
    EXPECT_EQ(out.s.concealment_tab[2], 1);
}

TEST_F(ParameterFileTest, AnEmptyFirstLineIsALineBreak)
{
    const ReadOutcome out = read(ParameterFileText().set("comment_text", ""));
    ASSERT_EQ(out.fatal, "");
    EXPECT_EQ(out.s.comment_text, "\n");
}

TEST_F(ParameterFileTest, TheLastLineMayEndWithoutLineBreak)
{
    std::string content = ParameterFileText().text();
    // Drops the line break after the last motion line, so the final number ends at the end of the
    // file. The value 11 checked below shows that its last digit was not lost with it.
    content.pop_back();
    const ReadOutcome out = read_raw(content);
    ASSERT_EQ(out.fatal, "");
    EXPECT_EQ(out.s.motion_params[0].forward_vert_search, 11);
}

// A time code as hours, minutes, seconds and frames, the rate code that sets its base, and the
// frame count expected from both.
struct TimeCodeCase {
    const char* time_code;
    int frame_rate_code;
    int32_t start_timecode;
};

// The fixture already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class StartTimecode : public ParameterFileTest, public testing::WithParamInterface<TimeCodeCase> {};

TEST_P(StartTimecode, CountsFramesAtTheRoundedRate)
{
    ParameterFileText text;
    text.set("time_code", GetParam().time_code).set("frame_rate_code", GetParam().frame_rate_code);
    const ReadOutcome out = read(text);
    ASSERT_EQ(out.fatal, "");
    EXPECT_EQ(out.s.start_timecode, GetParam().start_timecode);
}

// 01:02:03 is 3723 seconds. Rate code 3 is 25 frames per second, so frame 4 gives 3723 * 25 + 4 =
// 93079. Codes 1 and 4 are 23.976 and 29.97 and count as 24 and 30. In the last case frame 24 at
// 24 per second is simply added: 60 * 24 + 24 = 1464. The second case shows that single digits are
// accepted.
INSTANTIATE_TEST_SUITE_P(Cases, StartTimecode,
                         testing::Values(TimeCodeCase{"01:02:03:04", 3, 93079},
                                         TimeCodeCase{"1:2:3:4", 1, 3723 * 24 + 4},
                                         TimeCodeCase{"01:02:03:04", 4, 3723 * 30 + 4},
                                         TimeCodeCase{"00:00:00:00", 3, 0},
                                         TimeCodeCase{"00:01:00:24", 2, 60 * 24 + 24}));

// One change to the default file and the complete standard error text it must cause. An empty text
// demands that no warning appears at all.
struct WarningCase {
    const char* name;
    std::function<void(ParameterFileText&)> change;
    const char* warnings;
};

// GoogleTest finds this by the argument's type, so it must stay in the same namespace as
// WarningCase. Without it a failure would print the raw bytes of the struct.
void PrintTo(const WarningCase& c, std::ostream* os)
{
    *os << c.name;
}

class Corrections : public ParameterFileTest, public testing::WithParamInterface<WarningCase> {};

// Compares the whole text at once, so an extra, missing or reordered warning fails. A correction
// may trigger the next one, which makes the order part of the behaviour.
TEST_P(Corrections, AreAnnouncedInTheirOrder)
{
    ParameterFileText text;
    GetParam().change(text);
    const ReadOutcome out = read(text);
    EXPECT_EQ(out.fatal, "");
    EXPECT_EQ(out.err, GetParam().warnings);
}

// The last argument turns the case name into the test name, so names must be unique and made of
// letters and digits only.
INSTANTIATE_TEST_SUITE_P(
    Cases, Corrections,
    testing::Values(
        WarningCase{"none", [](ParameterFileText&) {}, ""},
        WarningCase{"mpeg2ConstrainedFlag", [](ParameterFileText& t) { t.set("constrained_parameters_flag", 1); },
                    "Warning: setting constrained_parameters_flag = 0\n"},
        WarningCase{"progressiveFrameThenFieldsThenDct",
                    [](ParameterFileText& t) {
                        // The default sequence is progressive, which forces progressive_frame to
                        // 1; that in turn rules out field pictures and requires frame-only DCT.
                        // From "0 1 0" only entries 0 and 2 are reported, since entry 1 already
                        // fits.
                        t.set("progressive_frame", 0).set("field_pictures", 1).set("frame_pred_frame_dct_tab", "0 1 0");
                    },
                    "Warning: setting progressive_frame = 1\n"
                    "Warning: setting field_pictures = 0\n"
                    "Warning: setting frame_pred_frame_dct[0] = 1\n"
                    "Warning: setting frame_pred_frame_dct[2] = 1\n"},
        // Field pictures send every motion type: frame_pred_frame_dct 1 is
        // taken back after the other corrections.
        WarningCase{"fieldPicturesPredictWithoutFrameOnlyDct",
                    [](ParameterFileText& t) {
                        // With an f_code of 2 the search width may be 15 at most, with 1 it may be
                        // 7. The line "2 1 20 8" therefore has 20 cut to 15 and 8 cut to 7, and
                        // these warnings come before the frame_pred_frame_dct ones.
                        t.set("progressive_sequence", 0)
                            .set("progressive_frame", 0)
                            .set("field_pictures", 1)
                            .set("repeat_first_field", 1)
                            .set("frame_pred_frame_dct_tab", "1 0 1")
                            .set_motion_lines({"2 1 20 8"});
                    },
                    "Warning: setting repeat_first_field = 0\n"
                    "Warning: reducing forward horizontal search width to 15\n"
                    "Warning: reducing forward vertical search width to 7\n"
                    "Warning: setting frame_pred_frame_dct[0] = 0\n"
                    "Warning: setting frame_pred_frame_dct[2] = 0\n"},
        WarningCase{"interlacedFramePicturesKeepFrameOnlyDct",
                    [](ParameterFileText& t) {
                        // Counterpart of the case above: interlaced material coded as frame
                        // pictures may keep the value 1, so nothing is reported.
                        t.set("progressive_sequence", 0).set("progressive_frame", 0).set("frame_pred_frame_dct_tab",
                                                                                         "1 1 1");
                    },
                    ""},
        WarningCase{"repeatFirstFieldOfInterlacedFrames",
                    [](ParameterFileText& t) {
                        t.set("progressive_sequence", 0).set("progressive_frame", 0).set("repeat_first_field", 1);
                    },
                    "Warning: setting repeat_first_field = 0\n"},
        WarningCase{"topFieldFirstOfProgressiveSequence", [](ParameterFileText& t) { t.set("top_field_first", 1); },
                    "Warning: setting top_field_first = 0\n"},
        WarningCase{"forwardSearchReduced", [](ParameterFileText& t) { t.set_motion_lines({"2 1 20 8"}); },
                    "Warning: reducing forward horizontal search width to 15\n"
                    "Warning: reducing forward vertical search width to 7\n"},
        WarningCase{"backwardSearchReduced",
                    [](ParameterFileText& t) {
                        // M = 3 needs 1 + 2 * 2 = 5 lines: one for entry 0, then a forward and a
                        // backward line for each of entries 1 and 2. The backward line "1 1 9 3"
                        // has 9 cut to 7, and "2 2 16 16" has both widths cut to 15. The forward
                        // lines are within their limits, so the warnings are backward ones alone.
                        t.set("N", 3).set("M", 3).set_motion_lines(
                            {"2 2 10 10", "1 1 3 3", "1 1 9 3", "3 3 10 10", "2 2 16 16"});
                    },
                    "Warning: reducing backward horizontal search width to 7\n"
                    "Warning: reducing backward horizontal search width to 15\n"
                    "Warning: reducing backward vertical search width to 15\n"},
        WarningCase{"mpeg1Corrections",
                    [](ParameterFileText& t) {
                        // These are settings MPEG-1 has no syntax for, so they are set back to
                        // their MPEG-1 values. For the three tables one warning is given per entry
                        // that changes: "1 0 1" reports entries 0 and 2, "0 1 0" reports entry 1.
                        t.set("is_mpeg1", 1)
                            .set("progressive_sequence", 0)
                            .set("chroma_format", 2)
                            .set("intra_dc_precision", 2)
                            .set("qscale_tab", "1 0 1")
                            .set("intravlc_tab", "0 1 0")
                            .set("altscan_tab", "1 1 1");
                    },
                    "Warning: setting progressive_sequence = 1\n"
                    "Warning: setting chroma_format = 1 (4:2:0)\n"
                    "Warning: setting intra_dc_precision = 0\n"
                    "Warning: setting qscale_tab[0] = 0\n"
                    "Warning: setting qscale_tab[2] = 0\n"
                    "Warning: setting intravlc_tab[1] = 0\n"
                    "Warning: setting altscan_tab[0] = 0\n"
                    "Warning: setting altscan_tab[1] = 0\n"
                    "Warning: setting altscan_tab[2] = 0\n"},
        WarningCase{"mpeg1WithinConstrainedParameters",
                    [](ParameterFileText& t) { t.set("is_mpeg1", 1).set("constrained_parameters_flag", 1); }, ""},
        WarningCase{"mpeg1TooWideForConstrainedParameters",
                    [](ParameterFileText& t) {
                        t.set("is_mpeg1", 1).set("constrained_parameters_flag", 1).set("horizontal_size", 770);
                    },
                    "Warning: setting constrained_parameters_flag = 0\n"},
        WarningCase{"mpeg1TooManyMacroblocksForConstrainedParameters",
                    [](ParameterFileText& t) {
                        // 768 x 576 is 48 * 36 = 1728 macroblocks, far more than constrained
                        // parameters allow, though the width is below the 770 of the previous
                        // case.
                        t.set("is_mpeg1", 1)
                            .set("constrained_parameters_flag", 1)
                            .set("horizontal_size", 768)
                            .set("vertical_size", 576);
                    },
                    "Warning: setting constrained_parameters_flag = 0\n"},
        WarningCase{"mpeg1LargeFCodeForConstrainedParameters",
                    [](ParameterFileText& t) {
                        // The widths 11 and 3 are well inside what f_code 5 allows, so no search
                        // warning mixes in and the f_code alone clears the flag.
                        t.set("is_mpeg1", 1).set("constrained_parameters_flag", 1).set_motion_lines({"5 5 11 3"});
                    },
                    "Warning: setting constrained_parameters_flag = 0\n"},
        WarningCase{"mpeg1FastFramesForConstrainedParameters",
                    [](ParameterFileText& t) {
                        // Frame rate code 6 is 50 frames per second, above the limit of
                        // constrained parameters; the size is the default one that passes in the
                        // first of these cases.
                        t.set("is_mpeg1", 1).set("constrained_parameters_flag", 1).set("frame_rate_code", 6);
                    },
                    "Warning: setting constrained_parameters_flag = 0\n"},
        // The caller's bit rate replaces the file's later; the file's own must pass.
        WarningCase{"reservedProfile", [](ParameterFileText& t) { t.set("profile", 9).set("level", 0); },
                    "Warning: profile uses a reserved value, conformance checks skipped\n"}),
    [](const testing::TestParamInfo<WarningCase>& info) { return std::string(info.param.name); });

// MPEG-1 has no profiles or levels, so the numbers in those two lines must not lead to an error or
// a correction that stops the read.
TEST_F(ParameterFileTest, Mpeg1SkipsProfileAndLevel)
{
    const ReadOutcome out = read(ParameterFileText().set("is_mpeg1", 1).set("profile", 0).set("level", 99));
    EXPECT_EQ(out.fatal, "");
}

// MPEG-1 corrects 4:2:2 and 4:4:4 to 4:2:0; a size that only the chroma
// format given in the file allowed is refused on the corrected value.
TEST_F(ParameterFileTest, SizesAreCheckedAgainstTheCorrectedChromaFormat)
{
    struct Case {
        int32_t chroma_format;
        int32_t horizontal_size;
        int32_t vertical_size;
        const char* fatal;
    };
    // 4:2:2 allows an odd height and 4:4:4 an odd width, so both sizes fit the format given in the
    // file. After the correction to 4:2:0 both dimensions must be even, and height 1 or width 1 is
    // refused. Checking before the correction would let them through.
    for (const Case& c : {Case{2, 176, 1, "vertical_size must be a even (4:2:0)"},
                          Case{3, 1, 144, "horizontal_size must be a even (4:2:0 / 4:2:2)"}}) {
        const ReadOutcome out = read(ParameterFileText()
                                         .set("is_mpeg1", 1)
                                         .set("chroma_format", c.chroma_format)
                                         .set("horizontal_size", c.horizontal_size)
                                         .set("vertical_size", c.vertical_size));
        EXPECT_EQ(out.fatal, c.fatal) << "chroma_format " << c.chroma_format;
    }
}

// A file that cannot be opened is reported without a line number, unlike one that opens but has
// bad content.
TEST_F(ParameterFileTest, MissingFileIsFatal)
{
    const std::string name = dir.file("absent.par").string();
    const ReadOutcome out = read_file(name);
    EXPECT_EQ(out.fatal, "Couldn't open parameter file " + name);
    EXPECT_EQ(out.err, out.fatal + "\n");
}

// A pipe would block the reader until a writer came and a device could be
// read without end: anything but a regular file is refused before reading.
// (Pipes, which would hang this test were they opened as before, are
// refused end to end in e2e_encode_inputs under a time limit.)
TEST_F(ParameterFileTest, AFolderOrDeviceIsRefusedAsParameterFile)
{
    for (const std::string& name : {dir.path().string(), std::string("/dev/zero")}) {
        const ReadOutcome out = read_file(name);
        // The ending tells this refusal apart from a path that does not exist, which gives the
        // same text without it.
        EXPECT_EQ(out.fatal, "Couldn't open parameter file " + name + ": not a regular file");
    }
}

// The content is a function so that the text is built when the test runs. The line number counts
// from 1 and names the line where reading must stop.
struct MalformedCase {
    const char* name;
    std::function<std::string()> content;
    int line;
};

// Prints the case name in failures in place of the bytes of the struct.
void PrintTo(const MalformedCase& c, std::ostream* os)
{
    *os << c.name;
}

std::string default_text_with(const char* field, const std::string& value)
{
    return ParameterFileText().set(field, value).text();
}

class MalformedFile : public ParameterFileTest, public testing::WithParamInterface<MalformedCase> {};

// The error names the path exactly as it was passed to the reader, followed by the line; no
// warning may come before it.
TEST_P(MalformedFile, NamesTheFileAndLine)
{
    const ReadOutcome out = read_raw(GetParam().content());
    EXPECT_EQ(out.fatal, "Invalid parameter file " + par_path().string() + ": line " + std::to_string(GetParam().line));
    EXPECT_EQ(out.err, out.fatal + "\n");
}

// Returns the first COUNT lines with their line breaks; 0 gives an empty string. COUNT must not
// exceed the number of lines in the default file: find would return npos, npos + 1 wraps to 0, and
// the search would start again from the top.
std::string first_lines(int count)
{
    const std::string text = ParameterFileText().text();
    size_t end = 0;
    for (int i = 0; i < count; ++i)
        end = text.find('\n', end) + 1;
    return text.substr(0, end);
}

// The default file from line N + 1 on.
std::string after_line(int n)
{
    // The length of the first N lines is the offset of line N + 1, so both helpers split the text
    // at the same point and can be joined around a replaced line.
    return ParameterFileText().text().substr(first_lines(n).size());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedFile,
    testing::Values(
        MalformedCase{"empty", [] { return std::string(); }, 1},
        MalformedCase{"endsAfterLine22", [] { return first_lines(22); }, 23},
        MalformedCase{"motionLineMissing", [] { return first_lines(50); }, 51},
        MalformedCase{"secondMotionLineMissing",
                      [] {
                          // M = 2 needs three motion lines, at 51, 52 and 53, and only two are
                          // given. The missing one is the backward line of entry 1.
                          return ParameterFileText().set("N", 2).set("M", 2).set_motion_lines({"1 1 3 3", "1 1 3 3"}).text();
                      },
                      53},
        MalformedCase{"commentOf253Characters", [] { return default_text_with("comment_text", std::string(253, 'c')); }, 1},
        MalformedCase{"valueLineOf254Characters",
                      [] { return default_text_with("horizontal_size", "176" + std::string(250, ' ')); }, 15},
        MalformedCase{"wordMissing", [] { return first_lines(5) + "   \n" + after_line(6); }, 6},
        MalformedCase{"notANumber", [] { return default_text_with("frame_count", "one"); }, 8},
        MalformedCase{"signWithoutDigits", [] { return default_text_with("N", "-"); }, 11},
        MalformedCase{"numberBeyondInt32", [] { return default_text_with("horizontal_size", "2147483648"); }, 15},
        MalformedCase{"timeCodeShort", [] { return default_text_with("time_code", "01:02:03"); }, 10},
        MalformedCase{"timeCodeSpaceBeforeColon", [] { return default_text_with("time_code", "01 :02:03:04"); }, 10},
        MalformedCase{"twoOfThreeFlags", [] { return default_text_with("altscan_tab", "0 0"); }, 39},
        MalformedCase{"bitRateNotANumber", [] { return default_text_with("bit_rate", "nan"); }, 19},
        MalformedCase{"avgActInfinite", [] { return default_text_with("avg_act", "inf"); }, 44},
        MalformedCase{"motionLineShort", [] { return ParameterFileText().set_motion_lines({"2 2 11"}).text(); }, 51}),
    [](const testing::TestParamInfo<MalformedCase>& info) { return std::string(info.param.name); });

// The longest line accepted: 252 letters and the line break make 253. One letter more is refused
// in the malformed cases.
TEST_F(ParameterFileTest, ALineOf253CharactersWithItsBreakIsAccepted)
{
    const ReadOutcome out = read_raw(default_text_with("comment_text", std::string(252, 'c')));
    EXPECT_EQ(out.fatal, "");
    EXPECT_EQ(out.s.comment_text.size(), 253u);
}

// Reading a number stops at the first character that cannot belong to it, so "-12abc" gives -12
// and "+2.5e6 bits" gives 2500000. At least one digit is required; a lone "-" is an error.
TEST_F(ParameterFileTest, ValuesMayBeSignedAndFollowedByText)
{
    const ReadOutcome out =
        read_raw(ParameterFileText().set("first_frame_number", "-12abc").set("bit_rate", "+2.5e6 bits").text());
    ASSERT_EQ(out.fatal, "");
    EXPECT_EQ(out.s.first_frame_number, -12);
    EXPECT_EQ(out.s.file_bit_rate, 2500000.0);
}

// A pair of group lengths and the exact fatal message expected for it.
struct GroupCase {
    int N;
    int M;
    const char* message;
};

class GroupStructure : public ParameterFileTest, public testing::WithParamInterface<GroupCase> {};

// The default file has a single motion line, while M = 5 would take 1 + 2 * 4 = 9. If the motion
// lines were read first, the error would be about a missing line and not about the group
// structure.
TEST_P(GroupStructure, IsCheckedBeforeTheMotionLines)
{
    const ReadOutcome out = read(ParameterFileText().set("N", GetParam().N).set("M", GetParam().M));
    EXPECT_EQ(out.fatal, GetParam().message);
    EXPECT_EQ(out.err, std::string(GetParam().message) + "\n");
}

// M has to be tested for zero before the multiple is checked, as N % M with M = 0 is undefined. In
// the last case 12 % 5 leaves 2.
INSTANTIATE_TEST_SUITE_P(Cases, GroupStructure,
                         testing::Values(GroupCase{0, 1, "N must be positive"}, GroupCase{12, 0, "M must be positive"},
                                         GroupCase{12, 5, "N must be an integer multiple of M"}));

// Adds the second step: the matrices are loaded into the state that the parameter file has just
// filled, since that state names the matrix files.
class QuantMatrices : public ParameterFileTest {
protected:
    ReadOutcome read_matrices(const ParameterFileText& text)
    {
        ReadOutcome out = read(text);
        EXPECT_EQ(out.fatal, "");
        // Replaces fatal and err of the first step, so tests see the outcome of the matrix step
        // alone. A failure of the first step is reported by the check above.
        out.fatal = run_capturing([&] { read_quant_matrices(out.s); }, out.err);
        return out;
    }

    // Writes one fixed file name, so a second call overwrites the first matrix. Two different
    // matrices in one test would need names of their own.
    std::string matrix_file(const std::string& content)
    {
        const std::filesystem::path path = dir.file("matrix.txt");
        write_file_bytes(path, content);
        return path.string();
    }
};

// Without matrix files the load flags stay 0, yet both matrices are filled, so later code can use
// them without looking at the flags.
TEST_F(QuantMatrices, DefaultsAreTheStandardIntraMatrixAndFlat16)
{
    const ReadOutcome out = read_matrices(ParameterFileText());
    ASSERT_EQ(out.fatal, "");
    EXPECT_EQ(out.s.load_intra_quantiser_matrix, 0);
    EXPECT_EQ(out.s.load_non_intra_quantiser_matrix, 0);
    // These values also settle the storage order. In raster order entry 2 is 19 and entry 8 starts
    // the second row with 16; in zigzag order entry 2 would be 16.
    const uint8_t first_row[8] = {8, 16, 19, 22, 26, 27, 29, 34};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(out.s.intra_matrix[i], first_row[i]);
    EXPECT_EQ(out.s.intra_matrix[8], 16);
    EXPECT_EQ(out.s.intra_matrix[10], 22);
    EXPECT_EQ(out.s.intra_matrix[63], 83);
    for (const uint8_t v : out.s.non_intra_matrix)
        EXPECT_EQ(v, 16);
}

TEST_F(QuantMatrices, FilesAreReadInRasterOrderInAnyLayout)
{
    std::string content;
    // Writes 3, 6, 9 up to 192, all different and within a byte. Every fifth number is followed by
    // a blank line and the others by a space and a tab, so the layout in rows carries no meaning.
    for (int i = 1; i <= 64; ++i)
        content += std::to_string(i * 3) + (i % 5 == 0 ? "\n\n" : " \t");
    const std::string name = matrix_file(content);
    const ReadOutcome out =
        read_matrices(ParameterFileText().set("intra_matrix_file", name).set("non_intra_matrix_file", name));
    ASSERT_EQ(out.fatal, "");
    EXPECT_EQ(out.s.load_intra_quantiser_matrix, 1);
    EXPECT_EQ(out.s.load_non_intra_quantiser_matrix, 1);
    for (int i = 0; i < 64; ++i) {
        // Entry i must hold the number at position i of the file, for instance entry 8 holds 27. A
        // reader that rearranged the values into zigzag order would fail here.
        EXPECT_EQ(out.s.intra_matrix[i], (i + 1) * 3);
        EXPECT_EQ(out.s.non_intra_matrix[i], (i + 1) * 3);
    }
}

TEST_F(QuantMatrices, BadValuesAreFatal)
{
    // The valid range is 1 to 255: 0 and 256 are the nearest values outside it, "x" is no number
    // and the last one does not fit into 32 bits.
    for (const std::string& bad : {std::string("0"), std::string("256"), std::string("x"), std::string("99999999999")}) {
        std::string content;
        // 63 good values come first, so the bad one is the 64th and the check must reach the last
        // entry.
        for (int i = 0; i < 63; ++i)
            content += "1 ";
        content += bad;
        const ReadOutcome out = read_matrices(ParameterFileText().set("non_intra_matrix_file", matrix_file(content)));
        EXPECT_EQ(out.fatal, "invalid value in quant matrix") << bad;
        EXPECT_EQ(out.err, "invalid value in quant matrix\n") << bad;
    }
}

// Only three of the 64 values are there. Running out of input gives the same message as a bad
// value.
TEST_F(QuantMatrices, AShortFileIsFatal)
{
    const ReadOutcome out = read_matrices(ParameterFileText().set("intra_matrix_file", matrix_file("8 16 19\n")));
    EXPECT_EQ(out.fatal, "invalid value in quant matrix");
}

TEST_F(QuantMatrices, AMissingFileIsFatal)
{
    const std::string name = dir.file("none.txt").string();
    const ReadOutcome out = read_matrices(ParameterFileText().set("intra_matrix_file", name));
    EXPECT_EQ(out.fatal, "Couldn't open quant matrix file " + name);
}

// The same rule as for the parameter file: only a regular file is opened for reading, with the
// reason added to the message.
TEST_F(QuantMatrices, AFolderOrDeviceIsRefusedAsMatrixFile)
{
    for (const std::string& name : {dir.path().string(), std::string("/dev/zero")}) {
        const ReadOutcome out = read_matrices(ParameterFileText().set("non_intra_matrix_file", name));
        EXPECT_EQ(out.fatal, "Couldn't open quant matrix file " + name + ": not a regular file");
    }
}

// Inputs come first, up to chroma_format; the remaining fields are the expected results. Heights
// named picture count one field when field_pictures is 1, the frame heights count the whole frame.
struct GeometryCase {
    int width;
    int height;
    int progressive_sequence;
    int field_pictures;
    int chroma_format;
    int mb_width;
    int mb_height;
    int picture_mb_height;
    int chroma_frame_width;
    int chroma_frame_height;
    int block_count;
};

class InitEncoderGeometry : public ParameterFileTest, public testing::WithParamInterface<GeometryCase> {};

// progressive_frame follows progressive_sequence so that the settings agree with each other. The
// statistics file is placed in the temporary folder because init_encoder creates it.
TEST_P(InitEncoderGeometry, DerivesSizesAndAllocatesBuffers)
{
    const GeometryCase& g = GetParam();
    ParameterFileText text;
    // High profile at High level admits every size and chroma format below but 4:4:4,
    // which needs a reserved profile.
    text.set("horizontal_size", g.width)
        .set("vertical_size", g.height)
        .set("progressive_sequence", g.progressive_sequence)
        .set("progressive_frame", g.progressive_sequence)
        .set("field_pictures", g.field_pictures)
        .set("chroma_format", g.chroma_format)
        .set("profile", g.chroma_format == 3 ? 9 : 1)
        .set("level", 4)
        .set("stats_file_name", dir.file("stat.out").string());
    ReadOutcome out = read(text);
    ASSERT_EQ(out.fatal, "");
    EncoderState& s = out.s;
    std::string err;
    ASSERT_EQ(run_capturing([&] { init_encoder(s); }, err), "");
    // Closes the statistics file that init_encoder opened before the checks start; the sizes and
    // buffers checked below remain in the state.
    close_encoder_streams(s);
    EXPECT_EQ(s.mb_width, g.mb_width);
    EXPECT_EQ(s.mb_height, g.mb_height);
    EXPECT_EQ(s.picture_mb_height, g.picture_mb_height);
    EXPECT_EQ(s.frame_width, 16 * g.mb_width);
    EXPECT_EQ(s.frame_height, 16 * g.mb_height);
    EXPECT_EQ(s.chroma_frame_width, g.chroma_frame_width);
    EXPECT_EQ(s.chroma_frame_height, g.chroma_frame_height);
    EXPECT_EQ(s.picture_height, 16 * g.picture_mb_height);
    // Lines of one field are two frame lines apart, so the stride doubles for field pictures: a
    // frame 720 wide gives 1440.
    EXPECT_EQ(s.luma_picture_stride, (g.field_pictures ? 2 : 1) * s.frame_width);
    EXPECT_EQ(s.chroma_picture_stride, (g.field_pictures ? 2 : 1) * s.chroma_frame_width);
    EXPECT_EQ(s.block_count, g.block_count);
    const size_t luma = static_cast<size_t>(s.frame_width * s.frame_height);
    const size_t chroma = static_cast<size_t>(s.chroma_frame_width * s.chroma_frame_height);
    // Frame stores hold the full frame even with field pictures, where both fields share one
    // store.
    for (const FrameStore* store : {&s.new_ref_orig, &s.old_ref_orig, &s.b_orig, &s.new_ref_recon, &s.old_ref_recon,
                                    &s.b_recon, &s.prediction}) {
        EXPECT_EQ(store->planes[0].size(), luma);
        EXPECT_EQ(store->planes[1].size(), chroma);
        EXPECT_EQ(store->planes[2].size(), chroma);
    }
    // Macroblock data covers one picture, not the frame: for field pictures of 720 x 576 that is
    // 45 * 18 = 810 entries, and 810 * 6 = 4860 blocks.
    EXPECT_EQ(s.mb_info.size(), static_cast<size_t>(g.mb_width * g.picture_mb_height));
    EXPECT_EQ(s.block_data.size(), static_cast<size_t>(g.mb_width * g.picture_mb_height * g.block_count));
}

// Widths round up to 16: 722 gives 46 macroblocks, so chroma is 736 / 2 = 368 wide. Heights round
// up to 16 when progressive, but to 32 when interlaced so that each field has whole macroblocks:
// 580 gives 37 rows or 38. A macroblock has 6 blocks in 4:2:0, 8 in 4:2:2 and 12 in 4:4:4.
INSTANTIATE_TEST_SUITE_P(Cases, InitEncoderGeometry,
                         testing::Values(GeometryCase{720, 576, 1, 0, 1, 45, 36, 36, 360, 288, 6},
                                         GeometryCase{720, 576, 0, 0, 1, 45, 36, 36, 360, 288, 6},
                                         GeometryCase{720, 580, 0, 0, 1, 45, 38, 38, 360, 304, 6},
                                         GeometryCase{720, 580, 1, 0, 1, 45, 37, 37, 360, 296, 6},
                                         GeometryCase{722, 576, 1, 0, 1, 46, 36, 36, 368, 288, 6},
                                         GeometryCase{720, 576, 0, 1, 1, 45, 36, 18, 360, 288, 6},
                                         GeometryCase{176, 144, 1, 0, 2, 11, 9, 9, 88, 144, 8},
                                         GeometryCase{175, 144, 1, 0, 3, 11, 9, 9, 176, 144, 12}));

// Reading the parameter file does not touch the statistics name; the error appears when
// init_encoder tries to create the file.
TEST_F(ParameterFileTest, AStatisticsFileThatCannotBeCreatedIsFatal)
{
    const std::string name = dir.file("no/such/folder/stat.out").string();
    ReadOutcome out = read(ParameterFileText().set("stats_file_name", name));
    ASSERT_EQ(out.fatal, "");
    std::string err;
    EXPECT_EQ(run_capturing([&] { init_encoder(out.s); }, err), "Couldn't create statistics output file " + name);
    // Called after a failed start as well, so closing must cope with a statistics stream that was
    // never opened.
    close_encoder_streams(out.s);
}

struct ProgramParameterFile {
    const char* name;
    int32_t vertical_size;
    double frame_rate;
};

class ProgramParameterFiles : public ParameterFileTest, public testing::WithParamInterface<ProgramParameterFile> {};

// Reads the parameter files from the source tree, not a generated text. Changing one of the values
// below in those files fails here. The empty err also demands that no value in them needs a
// correction.
TEST_P(ProgramParameterFiles, HoldWhatTheApplicationReliesOnAndPassEveryCheck)
{
    const ReadOutcome out = read_file(std::string(INSIGNIO_SOURCE_DIR) + "/params/" + GetParam().name);
    ASSERT_EQ(out.fatal, "");
    EXPECT_EQ(out.err, "");
    const EncoderState& s = out.s;
    // The stored comment includes its line break, so a size of 1 would mean an empty comment line.
    EXPECT_GT(s.comment_text.size(), 1u);
    EXPECT_EQ(s.input_format, 2);
    EXPECT_EQ(s.horizontal_size, 720);
    EXPECT_EQ(s.vertical_size, GetParam().vertical_size);
    EXPECT_EQ(s.frame_rate, GetParam().frame_rate);
    EXPECT_EQ(s.frame_count, 1);
    EXPECT_EQ(s.N, 1);
    EXPECT_EQ(s.M, 1);
    EXPECT_EQ(s.profile, 4);
    EXPECT_EQ(s.level, 8);
    EXPECT_EQ(s.chroma_format, 1);
    EXPECT_EQ(s.is_mpeg1, 0);
    EXPECT_EQ(s.progressive_sequence, 1);
    EXPECT_EQ(s.field_pictures, 0);
    EXPECT_EQ(s.stats_file_name, "stat.out");
    // Checks the expanded name and not the pattern, so pattern and first frame number are only
    // fixed together.
    EXPECT_EQ(expand_recon_name(s.recon_name_pattern, s.first_frame_number), "q0");
    EXPECT_EQ(s.intra_matrix_file, "-");
    EXPECT_EQ(s.non_intra_matrix_file, "-");
}

INSTANTIATE_TEST_SUITE_P(Files, ProgramParameterFiles,
                         testing::Values(ProgramParameterFile{"pal.par", 576, 25.0},
                                         ProgramParameterFile{"ntsc.par", 480, 30.0}));

// Runs the encoder from parameter file to finished stream. A test that changes text has to write
// it again, because SetUp has already written the file.
class RunEncoder : public ParameterFileTest {
protected:
    // A 176 x 144 test card as input; statistics and reconstruction inside the folder.
    void SetUp() override
    {
        // The file is card.ppm while run passes the name without its extension, which the encoder
        // adds itself.
        write_file_bytes(dir.file("card.ppm"), make_ppm(176, 144, test_card(176, 144)));
        text.set("stats_file_name", dir.file("stat.out").string())
            .set("recon_name_pattern", dir.file("rec%d").string());
        text.write(par_path());
    }

    // Returns the fatal message, or "" after a normal end; the standard error text is dropped.
    // When run_encoder throws, the check of its return value is not reached, so a test for an
    // error fails only on the message.
    std::string run(const std::string& output, double bit_rate)
    {
        std::string err;
        return run_capturing(
            [&] { EXPECT_EQ(run_encoder(par_path().string(), output, dir.file("card").string(), bit_rate), 0); },
            err);
    }

    ParameterFileText text;
};

// The folder of the output does not exist. That stat.out is absent afterwards shows that a run
// which cannot create its output leaves no statistics file behind.
TEST_F(RunEncoder, AnOutputFileThatCannotBeCreatedIsFatal)
{
    const std::string output = dir.file("missing/out.m2v").string();
    EXPECT_EQ(run(output, 1000000.0), "Couldn't create output file " + output);
    EXPECT_FALSE(std::filesystem::exists(dir.file("stat.out")));
}

// On Linux /dev/full can be opened but refuses writes as if the disk were full, so the error comes
// from writing and not from creating the file.
TEST_F(RunEncoder, AStreamThatCannotBeWrittenIsFatal)
{
    EXPECT_EQ(run("/dev/full", 1000000.0), "Couldn't write output file /dev/full");
}

// Counts the open descriptors of this process through Linux /proc. The one used to list the folder
// is included each time, so two counts can be compared but a single one is not exact.
size_t open_file_count()
{
    const std::filesystem::directory_iterator fds("/proc/self/fd");
    return static_cast<size_t>(std::distance(begin(fds), end(fds)));
}

// The reconstruction folder is missing, so the error comes after the stream and the statistics
// file were opened. An equal count before and after shows that the exception path closed both.
TEST_F(RunEncoder, AFatalErrorAfterTheStreamsWereOpenedClosesThem)
{
    const std::string pattern = dir.file("missing/rec%d").string();
    text.set("recon_name_pattern", pattern).write(par_path());
    const size_t before = open_file_count();
    // This message carries a line break of its own, unlike the other fatal messages checked here.
    EXPECT_EQ(run(dir.file("out.m2v").string(), 1000000.0), "Couldn't create " + dir.file("missing/rec0.Y").string() + "\n");
    EXPECT_EQ(open_file_count(), before);
    // The statistics written before the error must have reached the file, so closing also has to
    // flush them.
    EXPECT_GT(read_file_bytes(dir.file("stat.out")).size(), 0u);
}

// Encodes at 400000, then 2000000, then 400000 again. If rate control or any other state survived
// a call, the middle run would change the third one.
TEST_F(RunEncoder, EveryCallStartsAfresh)
{
    const std::string first = dir.file("first.m2v").string();
    const std::string second = dir.file("second.m2v").string();
    ASSERT_EQ(run(first, 400000.0), "");
    // Kept in memory because all three runs write the same stat.out.
    const std::vector<uint8_t> first_stats = read_file_bytes(dir.file("stat.out"));
    ASSERT_EQ(run(dir.file("other.m2v").string(), 2000000.0), "");
    ASSERT_EQ(run(second, 400000.0), "");
    EXPECT_EQ(read_file_bytes(first), read_file_bytes(second));
    EXPECT_EQ(read_file_bytes(dir.file("stat.out")), first_stats);
    // Guards the comparison above: if the bit rate had no effect on the stream, equal files would
    // prove nothing.
    EXPECT_NE(read_file_bytes(dir.file("other.m2v")), read_file_bytes(first));
}

// The limits are applied to the rate given in the parameter file. The rate passed to run_encoder
// takes its place afterwards, so 20000000 must encode without an error.
TEST_F(RunEncoder, TheCallersBitRateIsNotCheckedAgainstTheLevel)
{
    const std::string output = dir.file("out.m2v").string();
    EXPECT_EQ(run(output, 20000000.0), "");
    EXPECT_GT(read_file_bytes(output).size(), 0u);
}

// No picture exists under the name written into the file, so the run can succeed only with the
// name given by the caller.
TEST_F(RunEncoder, TheCallersInputNameReplacesTheFilesSourceName)
{
    text.set("source_name", dir.file("elsewhere").string()).write(par_path());
    EXPECT_EQ(run(dir.file("out.m2v").string(), 1000000.0), "");
    EXPECT_TRUE(std::filesystem::exists(dir.file("rec0.Y")));
}

TEST_F(RunEncoder, RelativeNamesAreTakenInsideTheWorkFolder)
{
    // The folder name holds a space and a "%d" on purpose. Only the pattern from the file may be
    // expanded; expanding it after joining the folder would turn this name into another path.
    const std::filesystem::path work = dir.file("work 100%d");
    std::filesystem::create_directory(work);
    // The relative input name "card" is looked up in the work folder too, so the picture must be
    // there.
    std::filesystem::copy_file(dir.file("card.ppm"), work / "card.ppm");
    text.set("stats_file_name", "stat.out").set("recon_name_pattern", "q%d").write(par_path());
    const std::filesystem::path cwd = std::filesystem::current_path();
    // The current folder may already hold files of these names, so the test compares before and
    // after and does not demand that they are absent.
    const bool stats_in_cwd = std::filesystem::exists(cwd / "stat.out");
    const bool recon_in_cwd = std::filesystem::exists(cwd / "q0.Y");
    std::string err;
    const std::string fatal = run_capturing(
        [&] { run_encoder(par_path().string(), dir.file("out.m2v").string(), "card", 1000000.0, work.string()); },
        err);
    EXPECT_EQ(fatal, "");
    for (const char* name : {"stat.out", "q0.Y", "q0.U", "q0.V"})
        EXPECT_TRUE(std::filesystem::exists(work / name)) << name;
    EXPECT_EQ(std::filesystem::exists(cwd / "stat.out"), stats_in_cwd);
    EXPECT_EQ(std::filesystem::exists(cwd / "q0.Y"), recon_in_cwd);
}

// The input, output and statistics names are absolute and must not be joined to the work folder.
// The slash at the end of the folder name has to be accepted as well.
TEST_F(RunEncoder, AbsoluteNamesAndNoReconstructionIgnoreTheWorkFolder)
{
    const std::filesystem::path work = dir.file("work");
    std::filesystem::create_directory(work);
    text.set("recon_name_pattern", "-").write(par_path());
    std::string err;
    const std::string fatal = run_capturing(
        [&] {
            run_encoder(par_path().string(), dir.file("out.m2v").string(), dir.file("card").string(), 1000000.0,
                        work.string() + "/");
        },
        err);
    EXPECT_EQ(fatal, "");
    EXPECT_GT(read_file_bytes(dir.file("stat.out")).size(), 0u);
    // An empty folder shows both that the statistics went to their absolute path and that "-"
    // turned reconstruction off and was not used as a file name.
    EXPECT_TRUE(std::filesystem::is_empty(work));
}

}  // namespace
