/*
 * Checks how a sequence is planned, named, reported and written. The first tests ask the planner
 * for one frame at a time and compare coding order, groups, file names and report text as strings.
 * The later ones run the whole encoder in a temporary folder, then read the stream, the
 * statistics, the progress text and the reconstruction files back from disk. The stream is
 * examined by small scanners that find start codes and pick header bits out of the bytes after
 * them, so most expectations are lists of codes or decoded headers. Parameters have to be set
 * before the encode call, and results read after it.
 */
#include "encoder/sequence/sequence.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "encoder/core/encoder_state.h"
#include "encoder/input/frame_input.h"
#include "encoder/config/parameters.h"
#include "tests/support/encoder_runs.h"
#include "tests/support/parameter_file.h"
#include "tests/support/picture_files.h"
#include "tests/support/stream_capture.h"
#include "tests/support/test_card.h"
#include "tests/support/test_files.h"

namespace {

// One row of the planning table. Both expectations are plain strings, so a mismatch shows the
// whole order at once and not a single wrong index.
struct CodingOrderCase {
    int N;
    int M;
    int frame_count;
    const char* coding_order;  // display indices with type letters
    const char* groups;        // (start, closed, np, nb) of each group
};

// GoogleTest finds this overload by argument-dependent lookup and uses it to print the parameter
// of a failing case, so it must stay in the namespace of the struct.
void PrintTo(const CodingOrderCase& c, std::ostream* os)
{
    *os << "N " << c.N << " M " << c.M << " frames " << c.frame_count;
}

class CodingOrder : public testing::TestWithParam<CodingOrderCase> {};

// Plans every coding position from 0 up and joins the results into two strings. No picture is
// coded, so the state needs nothing but the three values set here.
TEST_P(CodingOrder, FollowsNAndM)
{
    EncoderState s;
    s.N = GetParam().N;
    s.M = GetParam().M;
    s.frame_count = GetParam().frame_count;
    std::string order;
    std::string groups;
    for (int32_t i = 0; i < s.frame_count; ++i) {
        // The blank at index 0 of the letter string shifts the letters so that types 1, 2 and 3
        // give I, P and B. A B picture shown second is therefore appended as "B1".
        const FramePlan plan = plan_frame(s, i);
        order += std::string(order.empty() ? "" : " ") + " IPB"[plan.picture_coding_type] +
                 std::to_string(plan.display_index);
        if (plan.picture_coding_type == I_TYPE)
            groups += "(" + std::to_string(plan.group_start) + ", " + std::to_string(plan.closed_gop) + ", " +
                      std::to_string(plan.np) + ", " + std::to_string(plan.nb) + ")";
    }
    EXPECT_EQ(order, GetParam().coding_order);
    EXPECT_EQ(groups, GetParam().groups);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CodingOrder,
    testing::Values(CodingOrderCase{1, 1, 1, "I0", "(0, 1, 0, 0)"},
                    CodingOrderCase{15, 1, 4, "I0 P1 P2 P3", "(0, 1, 3, 0)"},
                    CodingOrderCase{12, 3, 10, "I0 P3 B1 B2 P6 B4 B5 P9 B7 B8", "(0, 1, 3, 6)"},
                    CodingOrderCase{12, 3, 26,
                                    "I0 P3 B1 B2 P6 B4 B5 P9 B7 B8 I12 B10 B11 P15 B13 B14 P18 B16 B17 P21 B19 B20 "
                                    "I24 B22 B23 P25",
                                    "(0, 1, 3, 6)(10, 0, 3, 8)(22, 0, 1, 2)"},
                    CodingOrderCase{15, 3, 5, "I0 P3 B1 B2 P4", "(0, 1, 2, 2)"},
                    CodingOrderCase{12, 3, 2, "I0 P1", "(0, 1, 1, 0)"},
                    CodingOrderCase{1, 1, 3, "I0 I1 I2", "(0, 1, 0, 0)(1, 0, 0, 0)(2, 0, 0, 0)"},
                    // With N equal to M every reference frame opens a group.
                    CodingOrderCase{3, 3, 2, "I0 I1", "(0, 1, 0, 0)(1, 0, 0, 0)"}));

// Looks at plan fields that the strings of the table test don't show. The arguments are coding
// positions, not display indices.
TEST(CodingOrderDetails, BPicturesUseTheirMotionRecordAndTheIOfAnOpenGroupIsLate)
{
    EncoderState s;
    s.N = 12;
    s.M = 3;
    s.frame_count = 26;
    // Positions 2, 3 and 4 of this order are B1, B2 and P6. The B pictures take records 1 and 2 by
    // their place between the two reference pictures, and the P picture takes record 0.
    EXPECT_EQ(plan_frame(s, 2).motion_record, 1);
    EXPECT_EQ(plan_frame(s, 3).motion_record, 2);
    EXPECT_EQ(plan_frame(s, 4).motion_record, 0);
    // Position 10 is I12 in the group that starts at 10, so 12 - 10 = 2: two B pictures of the
    // same group are shown before it.
    const FramePlan second_i = plan_frame(s, 10);
    EXPECT_EQ(second_i.display_index - second_i.group_start, 2);  // temporal_reference
}

struct NameCase {
    const char* pattern;
    int64_t number;
    std::string name;
};

class ReconName : public testing::TestWithParam<NameCase> {};

// A case passes when integer conversions are replaced, with their flags and width, and everything
// else is copied through unchanged, apart from a doubled percent sign, which becomes a single one.
TEST_P(ReconName, OnlyIntegerConversionsTakeTheNumber)
{
    EXPECT_EQ(expand_recon_name(GetParam().pattern, GetParam().number), GetParam().name);
}

// The pattern "%-%d" shows how scanning resumes: "%-" is no complete conversion and is copied,
// then "%d" takes the 4, giving "%-4". A number used twice is written twice, and the last case
// goes one past the 32-bit maximum to show that the number isn't narrowed.
INSTANTIATE_TEST_SUITE_P(Cases, ReconName,
                         testing::Values(NameCase{"q%d", 0, "q0"}, NameCase{"out/rec%d", 5, "out/rec5"},
                                         NameCase{"rec%03d", 7, "rec007"}, NameCase{"r%i", 12, "r12"},
                                         NameCase{"%-4d|", 7, "7   |"}, NameCase{"%+d", 7, "+7"},
                                         NameCase{"% d", 7, " 7"}, NameCase{"%05d", -3, "-0003"},
                                         NameCase{"%5d", -3, "   -3"}, NameCase{"%d_%d", 9, "9_9"},
                                         NameCase{"100%%", 1, "100%"}, NameCase{"%%d", 1, "%d"},
                                         NameCase{"a%s%n%x", 1, "a%s%n%x"}, NameCase{"%5.2f", 1, "%5.2f"},
                                         NameCase{"end%", 1, "end%"}, NameCase{"%-%d", 4, "%-4"},
                                         NameCase{"plain", 3, "plain"},
                                         NameCase{"f%d", int64_t{2147483647} + 1, "f2147483648"}));

// The width has twenty nines, more than a 64-bit integer can hold, so it has to be capped while
// its digits are read. The result is then padded to exactly 4096 characters.
TEST(ReconNameWidth, IsLimitedToTheLongestFileName)
{
    EXPECT_EQ(expand_recon_name("%99999999999999999999d", 1).size(), 4096u);
}

// Holds a state filled with distinct values, so that a field printed in the wrong place would
// change the text. Nothing is encoded; the report function is called directly.
class FrameReport : public testing::Test {
protected:
    FrameReport()
    {
        s.temporal_reference = 2;
        s.frame_pred_frame_dct = 1;
        s.intra_vlc_format = 1;
        // The first index is the direction (0 forward, 1 backward), the second the component (0
        // horizontal, 1 vertical). A code f gives vectors from -(8 << (f - 1)) up to half a sample
        // below the positive bound: code 2 gives -16...15.5 and code 3 gives -32...31.5.
        s.f_code[0][0] = 2;
        s.f_code[0][1] = 1;
        s.f_code[1][0] = 3;
        s.f_code[1][1] = 2;
    }

    // Writes one report for the given picture type and returns its text. The capture is set up on
    // the state before the write, since the text is read back through it. The four ranges are
    // forward horizontal and vertical, then backward horizontal and vertical.
    std::string report(int32_t type)
    {
        s.picture_coding_type = type;
        StreamCapture capture(s);
        write_frame_report(s, 10, 12, SearchRanges{11, 7, 20, 10});
        return capture.stats();
    }

    EncoderState s;
};

// The percent sign holds the place of the type letter and must stay the only one in the text,
// because head_with_type replaces the first it finds.
constexpr const char* report_head = "\nFrame 10 (#12 in display order):\n"
                                    " picture_type=%\n"
                                    " temporal_reference=2\n"
                                    " frame_pred_frame_dct=1\n"
                                    " q_scale_type=0\n"
                                    " intra_vlc_format=1\n"
                                    " alternate_scan=0\n";

std::string head_with_type(char type)
{
    std::string head = report_head;
    head[head.find('%')] = type;
    return head;
}

TEST_F(FrameReport, IPicture)
{
    EXPECT_EQ(report(I_TYPE), head_with_type('I'));
}

TEST_F(FrameReport, PPictureAddsTheForwardRanges)
{
    EXPECT_EQ(report(P_TYPE), head_with_type('P') + " forward search window: -11...11 / -7...7\n"
                                                    " forward vector range: -16...15.5 / -8...7.5\n");
}

TEST_F(FrameReport, BPictureAddsBothDirections)
{
    EXPECT_EQ(report(B_TYPE), head_with_type('B') + " forward search window: -11...11 / -7...7\n"
                                                    " forward vector range: -16...15.5 / -8...7.5\n"
                                                    " backward search window: -20...20 / -10...10\n"
                                                    " backward vector range: -32...31.5 / -16...15.5\n");
}

// The start code values of a stream in order, slices (01...AF) included.
std::vector<int> start_codes(const std::vector<uint8_t>& stream)
{
    std::vector<int> codes;
    // Adding to the index instead of subtracting from the size keeps the bound right for streams
    // shorter than four bytes, where an unsigned subtraction would wrap.
    for (size_t i = 0; i + 3 < stream.size(); ++i) {
        if (stream[i] == 0 && stream[i + 1] == 0 && stream[i + 2] == 1)
            codes.push_back(stream[i + 3]);
    }
    return codes;
}

// The bytes that follow the first group start code.
std::vector<uint8_t> after_group_start(const std::vector<uint8_t>& stream, size_t count, int which = 0)
{
    // The parameter which counts group start codes from 0 and drops by one only when a code
    // matches, because the test on it comes last in the condition. The bound keeps all count bytes
    // inside the stream; with too few bytes or groups the result is empty.
    for (size_t i = 0; i + 3 + count < stream.size(); ++i) {
        if (stream[i] == 0 && stream[i + 1] == 0 && stream[i + 2] == 1 && stream[i + 3] == 0xB8 && which-- == 0)
            return std::vector<uint8_t>(stream.begin() + static_cast<ptrdiff_t>(i + 4),
                                        stream.begin() + static_cast<ptrdiff_t>(i + 4 + count));
    }
    return {};
}

// Gives each test its own folder with a 176x144 picture and a parameter text to adjust. A test
// changes the text, calls encode(), then looks at the files and at err.
class EncodeSequence : public testing::Test {
protected:
    void SetUp() override
    {
        write_file_bytes(dir.file("card.ppm"), make_ppm(176, 144, test_card(176, 144)));
        text.set("stats_file_name", dir.file("stat.out").string())
            .set("recon_name_pattern", dir.file("rec%d").string());
    }

    // Runs the encoder; returns the fatal message, "" after success.
    std::string encode()
    {
        // The parameter file is written here and not in SetUp, so that whatever a test has set up
        // to this call takes effect.
        text.write(dir.file("test.par"));
        testing::internal::CaptureStderr();
        std::string fatal;
        try {
            run_encoder(dir.file("test.par").string(), dir.file("out.m2v").string(), dir.file("card").string(),
                        5000000.0);
        } catch (const EncoderFatal& e) {
            fatal = e.what();
        }
        // Placed after the try block so that the capture ends on success and on EncoderFatal
        // alike; a capture left open would break the next one.
        err = testing::internal::GetCapturedStderr();
        return fatal;
    }

    std::vector<uint8_t> stream() const { return read_file_bytes(dir.file("out.m2v")); }
    std::string stats() const
    {
        const std::vector<uint8_t> bytes = read_file_bytes(dir.file("stat.out"));
        return std::string(bytes.begin(), bytes.end());
    }

    TempDir dir;
    ParameterFileText text;
    std::string err;
};

TEST_F(EncodeSequence, OneIntraFrameStream)
{
    ASSERT_EQ(encode(), "");
    // After the sequence header, its two extensions and the user data come the group, the picture
    // and its extension. The nine slices are the macroblock rows of the picture, 144 / 16 = 9,
    // which also gives the nine dots of the progress line.
    const std::vector<int> expected = {0xB3, 0xB5, 0xB5, 0xB2, 0xB8, 0x00, 0xB5, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0xB7};
    const std::vector<uint8_t> bytes = stream();
    EXPECT_EQ(start_codes(bytes), expected);
    // Time code 0 (only its marker bit), closed_gop 1, broken_link 0.
    EXPECT_EQ(after_group_start(bytes, 4), (std::vector<uint8_t>{0x00, 0x08, 0x00, 0x40}));
    EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 4, bytes.end()), (std::vector<uint8_t>{0, 0, 1, 0xB7}));
    EXPECT_EQ(err, "Encoding frame 0 .........\n");
    EXPECT_NE(stats().find("\nFrame 0 (#0 in display order):\n picture_type=I\n temporal_reference=0\n"),
              std::string::npos);
    EXPECT_EQ(read_file_bytes(dir.file("rec0.Y")).size(), 176u * 144u);
}

// The same picture as an MPEG-1 stream: the list is that of OneIntraFrameStream with the three
// 0xB5 codes gone and everything else in place.
TEST_F(EncodeSequence, Mpeg1StreamHasNoExtensions)
{
    text.set("is_mpeg1", 1);
    ASSERT_EQ(encode(), "");
    const std::vector<int> expected = {0xB3, 0xB2, 0xB8, 0x00, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0xB7};
    EXPECT_EQ(start_codes(stream()), expected);
}

TEST_F(EncodeSequence, ABareLineBreakCommentWritesNoUserData)
{
    text.set("comment_text", "");
    ASSERT_EQ(encode(), "");
    // Index 3 follows the sequence header and its two extensions. User data would put 0xB2 there;
    // without it the group start code moves up.
    EXPECT_EQ(start_codes(stream())[3], 0xB8);
}

TEST_F(EncodeSequence, NoFramesGivesOnlyTheSequenceLevelHeaders)
{
    text.set("frame_count", 0);
    // With the picture deleted, any attempt to read a frame would find no file, so success shows
    // that no input is touched when there are no frames.
    std::filesystem::remove(dir.file("card.ppm"));
    ASSERT_EQ(encode(), "");
    const std::vector<int> expected = {0xB3, 0xB5, 0xB5, 0xB2, 0xB7};
    EXPECT_EQ(start_codes(stream()), expected);
    EXPECT_EQ(err, "");
}

TEST_F(EncodeSequence, SeveralIntraFramesEachOpenAGroup)
{
    text.set("frame_count", 3).set("first_frame_number", 5).set("time_code", "00:00:01:00");
    ASSERT_EQ(encode(), "");
    const std::vector<uint8_t> bytes = stream();
    // Frames 25, 26 and 27 at 25 Hz: one second and 0, 1, 2 pictures; only the first group is closed.
    EXPECT_EQ(after_group_start(bytes, 4, 0), (std::vector<uint8_t>{0x00, 0x08, 0x20, 0x40}));
    // The time code takes 25 bits, so the lowest bit of the picture count is the top bit of the
    // fourth byte. Picture 1 sets it (0x80), and picture 2 carries into the third byte (0x21). The
    // next bit, 0x40, is closed_gop, set in the first group only.
    EXPECT_EQ(after_group_start(bytes, 4, 1), (std::vector<uint8_t>{0x00, 0x08, 0x20, 0x80}));
    EXPECT_EQ(after_group_start(bytes, 4, 2), (std::vector<uint8_t>{0x00, 0x08, 0x21, 0x00}));
    EXPECT_EQ(err, "Encoding frame 0 .........\nEncoding frame 1 .........\nEncoding frame 2 .........\n");
    for (const char* name : {"rec5.Y", "rec6.Y", "rec7.Y"})
        EXPECT_TRUE(std::filesystem::exists(dir.file(name))) << name;
    // Reconstruction names count from first_frame_number, 5 here, while the progress lines and the
    // statistics count from 0.
    EXPECT_FALSE(std::filesystem::exists(dir.file("rec0.Y")));
    const std::string report = stats();
    EXPECT_NE(report.find("\nFrame 2 (#2 in display order):\n picture_type=I\n temporal_reference=0\n"),
              std::string::npos);
}

// What the picture header and the picture coding extension of one picture say.
struct PictureHeader {
    int temporal_reference = 0;
    int picture_coding_type = 0;
    std::array<int, 4> f_code{};  // [0][0], [0][1], [1][0], [1][1]
    int picture_structure = 0;
    bool operator==(const PictureHeader&) const = default;
};

// Lets GoogleTest print headers in a failure message. The four f_code values are run together
// without separators, so 2, 2, 15, 15 appears as 221515.
std::ostream& operator<<(std::ostream& os, const PictureHeader& h)
{
    return os << "{" << h.temporal_reference << ", " << h.picture_coding_type << ", " << h.f_code[0] << h.f_code[1]
              << h.f_code[2] << h.f_code[3] << ", " << h.picture_structure << "}";
}

// Builds one entry per picture start code and completes it from the picture coding extension that
// follows. In an MPEG-1 stream, which has no such extension, f_code and picture_structure would
// stay 0.
std::vector<PictureHeader> picture_headers(const std::vector<uint8_t>& stream)
{
    std::vector<PictureHeader> headers;
    for (size_t i = 0; i + 8 < stream.size(); ++i) {
        if (stream[i] != 0 || stream[i + 1] != 0 || stream[i + 2] != 1)
            continue;
        const uint8_t* p = &stream[i + 4];
        if (stream[i + 3] == 0x00) {
            PictureHeader h;
            // The temporal reference has ten bits, eight in the first byte and two at the top of
            // the second; the three bits after them are the picture type.
            h.temporal_reference = (p[0] << 2) | (p[1] >> 6);
            h.picture_coding_type = (p[1] >> 3) & 7;
            headers.push_back(h);
        } else if (stream[i + 3] == 0xB5 && (p[0] >> 4) == 8 && !headers.empty()) {
            PictureHeader& h = headers.back();
            // The extension's identifier fills the high half of the first byte, so each f_code
            // sits in the half byte after the previous one. The structure is in the two lowest
            // bits of the third byte.
            h.f_code = {p[0] & 15, p[1] >> 4, p[1] & 15, p[2] >> 4};
            h.picture_structure = p[2] & 3;
        }
    }
    return headers;
}

TEST_F(EncodeSequence, PicturesFollowTheCodingOrderWithTheirMotionRecords)
{
    // Each line gives the horizontal and vertical f_code, then the two search window sizes. The
    // first line serves P pictures, followed by a forward and a backward line for each B position.
    // Picture 1 uses "1 1 3 3" and "2 1 5 3", hence its codes 1, 1, 2, 1. Directions a picture
    // doesn't use carry 15.
    text.set("N", 12).set("M", 3).set("frame_count", 4).set_motion_lines(
        {"2 2 11 11", "1 1 3 3", "2 1 5 3", "1 2 3 5", "2 2 5 5"});
    ASSERT_EQ(encode(), "");
    const std::vector<PictureHeader> expected = {{0, I_TYPE, {15, 15, 15, 15}, FRAME_PICTURE},
                                                 {3, P_TYPE, {2, 2, 15, 15}, FRAME_PICTURE},
                                                 {1, B_TYPE, {1, 1, 2, 1}, FRAME_PICTURE},
                                                 {2, B_TYPE, {1, 2, 2, 2}, FRAME_PICTURE}};
    EXPECT_EQ(picture_headers(stream()), expected);
    const std::string report = stats();
    EXPECT_NE(report.find("\nFrame 1 (#3 in display order):\n picture_type=P\n temporal_reference=3\n"),
              std::string::npos);
    EXPECT_NE(report.find(" forward search window: -11...11 / -11...11\n"), std::string::npos);
    EXPECT_NE(report.find("\nFrame 2 (#1 in display order):\n picture_type=B\n"), std::string::npos);
    EXPECT_NE(report.find(" backward search window: -5...5 / -3...3\n"), std::string::npos);
    EXPECT_NE(report.find(" backward search window: -5...5 / -5...5\n"), std::string::npos);
    for (const char* name : {"rec0.Y", "rec1.Y", "rec2.Y", "rec3.Y"})
        EXPECT_TRUE(std::filesystem::exists(dir.file(name))) << name;
}

TEST_F(EncodeSequence, AFrameSourceGivesEachFrameByItsDisplayIndexInCodingOrder)
{
    text.set("N", 12).set("M", 3).set("frame_count", 5).set_motion_lines(
        {"2 2 11 11", "1 1 3 3", "1 1 3 3", "1 1 3 3", "1 1 3 3"});
    text.write(dir.file("test.par"));
    std::vector<int32_t> asked;
    testing::internal::CaptureStderr();
    // The callback replaces the lookup by source name, which is why that argument is a dummy. It
    // notes the index it is asked for and loads the same card each time, so only the order of the
    // requests is under test.
    run_encoder_on_frames(dir.file("test.par").string(), dir.file("out.m2v").string(), "unused", 5000000.0, "",
                          [&](EncoderState& s, int32_t f, FrameStore& store) {
                              asked.push_back(f);
                              read_frame(s, dir.file("card").string(), store);
                          });
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(asked, (std::vector<int32_t>{0, 3, 1, 2, 4}));
    EXPECT_EQ(picture_headers(stream()).size(), 5u);
}

struct FieldOrderCase {
    int top_field_first;
    int first_structure;
    int second_structure;
    const char* progress;
};

class FieldPicturesOfAnIFrame : public EncodeSequence, public testing::WithParamInterface<FieldOrderCase> {};

TEST_P(FieldPicturesOfAnIFrame, CodeTheSecondFieldAsAPFieldOfTheSameFrame)
{
    // MPEG-2 allows field pictures only where both progressive flags and frame_pred_frame_dct are
    // 0, so these are cleared along with turning field_pictures on.
    text.set("progressive_sequence", 0)
        .set("progressive_frame", 0)
        .set("field_pictures", 1)
        .set("frame_pred_frame_dct_tab", "0 0 0")
        .set("top_field_first", GetParam().top_field_first)
        .set_motion_lines({"3 2 20 9"});
    ASSERT_EQ(encode(), "");
    const std::vector<PictureHeader> expected = {{0, I_TYPE, {15, 15, 15, 15}, GetParam().first_structure},
                                                 {0, P_TYPE, {3, 2, 15, 15}, GetParam().second_structure}};
    EXPECT_EQ(picture_headers(stream()), expected);
    EXPECT_EQ(err, GetParam().progress);
    const std::string report = stats();
    EXPECT_NE(report.find("\nFrame 0 (#0 in display order):\n picture_type=I\n"), std::string::npos);
    EXPECT_EQ(report.find("picture_type=P"), std::string::npos);
}

// Each field has 144 / 2 = 72 lines, which take five macroblock rows, hence five dots per field
// instead of nine per frame.
INSTANTIATE_TEST_SUITE_P(Orders, FieldPicturesOfAnIFrame,
                         testing::Values(FieldOrderCase{1, TOP_FIELD, BOTTOM_FIELD,
                                                        "Encoding frame 0 \nfirst field  (top) .....\n"
                                                        "second field (bot) .....\n"},
                                         FieldOrderCase{0, BOTTOM_FIELD, TOP_FIELD,
                                                        "Encoding frame 0 \nfirst field  (bot) .....\n"
                                                        "second field (top) .....\n"}));

// The settings ask for P and B pictures, but a single frame leaves none to code. The encoder must
// accept this and finish without a fatal error.
TEST_F(EncodeSequence, GroupsThatHoldOnlyOneFrameStayIntra)
{
    text.set("N", 12).set("M", 3).set("frame_count", 1).set_motion_lines(
        {"2 2 11 11", "1 1 3 3", "1 1 3 3", "1 1 3 3", "1 1 3 3"});
    EXPECT_EQ(encode(), "");
}

// Runs the encoder's steps one by one instead of through encode(), because the check needs the
// macroblock decisions left in the state after coding.
TEST(EncodeSequenceInterlaced, FramePicturesChooseFieldAndFrameDct)
{
    TempDir dir;
    write_file_bytes(dir.file("comb.ppm"), make_ppm(176, 144, comb_and_stripes(176, 144)));
    ParameterFileText()
        .set("progressive_sequence", 0)
        .set("progressive_frame", 0)
        .set("frame_pred_frame_dct_tab", "0 0 0")
        .set("top_field_first", 1)
        .set("stats_file_name", dir.file("stat.out").string())
        .set("recon_name_pattern", "-")
        .write(dir.file("test.par"));

    EncoderState s;
    testing::internal::CaptureStderr();
    read_parameter_file(s, dir.file("test.par").string());
    s.source_name = dir.file("comb").string();
    read_quant_matrices(s);
    init_encoder(s);
    encode_sequence(s);
    close_encoder_streams(s);
    testing::internal::GetCapturedStderr();

    // Macroblocks are stored row by row, so this is the bottom right one. The first must have
    // chosen field DCT (1) and the last frame DCT (0), which shows that the choice is made per
    // macroblock.
    const int32_t last = s.mb_width * s.picture_mb_height - 1;
    EXPECT_EQ(s.mb_info[0].dct_type, 1);
    EXPECT_EQ(s.mb_info[static_cast<size_t>(last)].dct_type, 0);
}

}  // namespace
