/*
 * Checks what the encoder reports about a coded picture: the per-plane variance and error, the SNR
 * lines, the macroblock counts and maps, and the plane files of the reconstruction. The tests of
 * the reports and of the files set up an EncoderState's geometry first, because the planes and
 * macroblocks they fill are indexed by its frame sizes. The text reports go through a
 * StreamCapture that has to exist before the report is called, and the captured text is compared
 * whole, down to the column spacing. The plane files are read back from a temporary folder and
 * compared with the store at the frame's pitch.
 */
#include "encoder/sequence/statistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "encoder/core/encoder_state.h"
#include "tests/support/encoder_runs.h"
#include "tests/support/encoder_geometry.h"
#include "tests/support/stream_capture.h"
#include "tests/support/test_files.h"

namespace {

TEST(PlaneSnr, MeasuresVarianceAndMeanSquaredErrorOverTheArea)
{
    // Two rows of two samples, three apart; the third column is outside.
    const uint8_t source[6] = {0, 2, 99, 4, 6, 99};
    const uint8_t recon[6] = {1, 2, 0, 4, 6, 0};
    // The 3 is the distance between rows and the 2 and 2 are the area, so a function that took the
    // width as its pitch would read the 99s.
    const PlaneSnr snr = plane_snr(source, recon, 3, 2, 2);
    EXPECT_EQ(snr.variance, 5.0);  // 56 / 4 - (12 / 4)^2
    // Only the first sample differs, 0 against 1, which gives 1 / 4. Each 99 against 0 of the
    // outside column would add 9801 to the sum.
    EXPECT_EQ(snr.mse, 0.25);
}

TEST(PlaneSnr, APerfectReconstructionHasATinyErrorInsteadOfZero)
{
    const uint8_t plane[4] = {10, 20, 30, 40};
    // The floor keeps the ratios finite for equal planes. It also fixes the highest peak ratio: 10
    // * log10(255^2 / 0.00001) = 98.1 dB, the figure the reports below expect.
    EXPECT_EQ(plane_snr(plane, plane, 2, 2, 2).mse, 0.00001);
}

class ReportSnr : public testing::Test {
protected:
    // 48 x 48 interlaced 4:2:0 field pictures. Luma lines hold 100 + x % 4
    // (top field) and 120 + x % 4 (bottom field), chroma is flat 128; the
    // reconstruction differs only in the bottom field: luma by 2, chroma by 1.
    void SetUp() override
    {
        // The third value is the chroma format, 1 for 4:2:0. The last one is 1 here for field
        // pictures, where the frame tests pass 0.
        set_up_encoder_geometry(s, EncoderGeometry{48, 48, 1, 1});
        for (int y = 0; y < s.frame_height; ++y) {
            for (int x = 0; x < s.frame_width; ++x) {
                // The width of 48 holds each of the four levels equally often, so the variance
                // within one field is 14 / 4 - 1.5^2 = 1.25. Lines of both fields mixed would add
                // 100 to it, since their means lie 20 apart.
                const int v = (y % 2 ? 120 : 100) + x % 4;
                s.new_ref_orig[0][y * s.frame_width + x] = static_cast<uint8_t>(v);
                // An offset of 2 on every odd line gives the bottom field a squared error of
                // exactly 4, and the top field none. The highest sample is 125, so nothing wraps
                // in the cast.
                s.new_ref_recon[0][y * s.frame_width + x] = static_cast<uint8_t>(y % 2 ? v + 2 : v);
            }
        }
        for (int c = 1; c < 3; ++c) {
            for (int y = 0; y < s.chroma_frame_height; ++y) {
                for (int x = 0; x < s.chroma_frame_width; ++x) {
                    s.new_ref_orig[c][y * s.chroma_frame_width + x] = 128;
                    s.new_ref_recon[c][y * s.chroma_frame_width + x] = y % 2 ? 129 : 128;
                }
            }
        }
    }

    // Runs the report for one field of the planes filled by SetUp. The capture lives only for this
    // call, so each result holds the text of a single report.
    std::string report(int32_t picture_structure)
    {
        s.picture_structure = picture_structure;
        StreamCapture capture(s);
        report_snr(s, s.new_ref_orig, s.new_ref_recon);
        return capture.stats();
    }

    EncoderState s;
};

TEST_F(ReportSnr, TopFieldMeasuresTheEvenLines)
{
    // Luma error is at its floor, so the SNR is 10 * log10(1.25 / 0.00001) = 51 dB. Flat chroma
    // has variance 0, whose logarithm is minus infinity, and the report prints that as it is.
    EXPECT_EQ(report(TOP_FIELD), "Y: variance=1.25, MSE=1e-05 (98.1 dB), SNR= 51 dB\n"
                                 "U: variance=   0, MSE=1e-05 (98.1 dB), SNR=-inf dB\n"
                                 "V: variance=   0, MSE=1e-05 (98.1 dB), SNR=-inf dB\n");
}

TEST_F(ReportSnr, BottomFieldStartsOneFrameLineDown)
{
    // The luma error of 4 gives 10 * log10(65025 / 4) = 42.1 dB against the peak and 10 *
    // log10(1.25 / 4) = -5.05 dB against the variance. The chroma error of 1 gives 48.1 dB.
    EXPECT_EQ(report(BOTTOM_FIELD), "Y: variance=1.25, MSE=  4 (42.1 dB), SNR=-5.05 dB\n"
                                    "U: variance=   0, MSE=  1 (48.1 dB), SNR=-inf dB\n"
                                    "V: variance=   0, MSE=  1 (48.1 dB), SNR=-inf dB\n");
}

TEST(ReportSnrFrame, APerfectFlatReconstructionPrintsThePeakValue)
{
    EncoderState s;
    set_up_encoder_geometry(s, EncoderGeometry{720, 576, 1, 0});
    StreamCapture capture(s);
    // The planes are compared just as the geometry set-up leaves them: flat, and equal in source
    // and reconstruction.
    report_snr(s, s.new_ref_orig, s.new_ref_recon);
    EXPECT_EQ(capture.stats(), "Y: variance=   0, MSE=1e-05 (98.1 dB), SNR=-inf dB\n"
                               "U: variance=   0, MSE=1e-05 (98.1 dB), SNR=-inf dB\n"
                               "V: variance=   0, MSE=1e-05 (98.1 dB), SNR=-inf dB\n");
}

TEST(ReportPictureStatistics, AnIntraPictureOfPalSize)
{
    EncoderState s;
    set_up_encoder_geometry(s, EncoderGeometry{720, 576, 1, 0});
    // 720 x 576 makes 45 x 36 = 1620 macroblocks. The pattern 63 sets all six block bits of a
    // 4:2:0 macroblock, hence 9720 coded blocks.
    for (MacroblockInfo& mb : s.mb_info) {
        mb.macroblock_type = MB_INTRA;
        mb.coded_block_pattern = 63;
        mb.mquant = 8;
    }
    // With 45 macroblocks to a row, index 45 is the first one of the second row, which the loops
    // below meet as row 1, column 0.
    s.mb_info[45].macroblock_type = MB_INTRA | MB_QUANT;
    s.mb_info[45].mquant = 12;
    StreamCapture capture(s);
    report_picture_statistics(s);

    std::string type_map;
    std::string mquant_map;
    for (int row = 0; row < 36; ++row) {
        for (int col = 0; col < 45; ++col)
            type_map += row == 1 && col == 0 ? "IQ " : "I  ";
        type_map += "\n";
        // The mquant map prints a value in the first column of every row, and after that only
        // where it differs from the macroblock to its left. Row 1 therefore shows 12 and then 8,
        // and the other rows a single 8. The remaining 43 columns are three blanks each.
        mquant_map += (row == 1 ? " 12  8" : "  8   ") + std::string(43 * 3, ' ') + "\n";
    }
    EXPECT_EQ(capture.stats(), "\npicture statistics:\n"
                               " # of intra coded macroblocks:  1620 (100.0%)\n"
                               " # of coded blocks:             9720 (100.0%)\n"
                               " # of not coded macroblocks:       0 (0.0%)\n"
                               " # of skipped macroblocks:         0 (0.0%)\n"
                               " # of forw. pred. macroblocks:     0 (0.0%)\n"
                               " # of backw. pred. macroblocks:    0 (0.0%)\n"
                               " # of interpolated macroblocks:    0 (0.0%)\n"
                               "\nmacroblock_type map:\n" +
                                   type_map + "\nmquant map:\n" + mquant_map);
}

TEST(ReportPictureStatistics, EveryKindOfPredictedMacroblock)
{
    EncoderState s;
    set_up_encoder_geometry(s, EncoderGeometry{48, 48, 1, 0});
    struct Mb {
        int32_t type;
        int32_t motion_type;
        int32_t skipped;
        int32_t cbp;
        int32_t mquant;
    };
    // The entries are in raster order, three to a map row. They vary prediction, motion type,
    // coded pattern and quantiser change, and the fifth has a pattern but no prediction direction
    // at all.
    const Mb mbs[9] = {
        {MB_FORWARD, MC_FRAME, 1, 0, 4},
        {MB_FORWARD, MC_FRAME, 0, 0, 4},
        {MB_FORWARD | MB_PATTERN, MC_FIELD, 0, 0x21, 6},
        {MB_FORWARD | MB_PATTERN | MB_QUANT, MC_DMV, 0, 0x3f, 10},
        {MB_PATTERN, MC_FRAME, 0, 0x01, 10},
        {MB_BACKWARD, MC_FRAME, 0, 0, 10},
        {MB_BACKWARD | MB_PATTERN, MC_FIELD, 0, 0x03, 3},
        {MB_FORWARD | MB_BACKWARD, MC_FRAME, 0, 0, 8},
        // Bits above the macroblock's blocks are not counted.
        {MB_FORWARD | MB_BACKWARD | MB_PATTERN, MC_FIELD, 0, 0x41, 8},
    };
    for (int k = 0; k < 9; ++k) {
        s.mb_info[k].macroblock_type = mbs[k].type;
        s.mb_info[k].motion_type = mbs[k].motion_type;
        s.mb_info[k].skipped = mbs[k].skipped;
        s.mb_info[k].coded_block_pattern = mbs[k].cbp;
        s.mb_info[k].mquant = mbs[k].mquant;
    }
    StreamCapture capture(s);
    report_picture_statistics(s);
    // The patterns hold 2 + 6 + 1 + 2 + 1 = 12 set bits that count, out of 9 * 6 = 54 blocks. The
    // skipped macroblock is counted as forward predicted but not as "not coded", so that line says
    // 3 although four entries lack a pattern. In the type map a capital stands for MC_FRAME and a
    // small letter for MC_FIELD, N marks a missing pattern and Q a new quantiser.
    EXPECT_EQ(capture.stats(), "\npicture statistics:\n"
                               " # of intra coded macroblocks:     0 (0.0%)\n"
                               " # of coded blocks:               12 (22.2%)\n"
                               " # of not coded macroblocks:       3 (33.3%)\n"
                               " # of skipped macroblocks:         1 (11.1%)\n"
                               " # of forw. pred. macroblocks:     4 (44.4%)\n"
                               " # of backw. pred. macroblocks:    2 (22.2%)\n"
                               " # of interpolated macroblocks:    2 (22.2%)\n"
                               "\nmacroblock_type map:\n"
                               "SN FN f  \n"
                               "pQ 0  BN \n"
                               "b  DN d  \n"
                               "\nmquant map:\n"
                               "  4     6\n"
                               " 10      \n"
                               "  3  8   \n");
}

// A picture size with the file lengths it must give. The lengths are those of the visible picture,
// not of the frame rounded up to whole macroblocks.
struct PlaneFileCase {
    int width;
    int height;
    int chroma_format;
    size_t luma_bytes;
    size_t chroma_bytes;
};

class WriteReconstructedFrame : public testing::TestWithParam<PlaneFileCase> {};

TEST_P(WriteReconstructedFrame, WritesTheVisibleAreaOfEachPlane)
{
    const PlaneFileCase& c = GetParam();
    EncoderState s;
    set_up_encoder_geometry(s, EncoderGeometry{c.width, c.height, c.chroma_format, 0});
    // Seven shares no factor with 256, so 256 samples in a row all differ, and a row taken from
    // the wrong offset shows. Adding p keeps the three planes apart.
    for (int p = 0; p < 3; ++p) {
        for (size_t i = 0; i < s.b_recon.planes[p].size(); ++i)
            s.b_recon.planes[p][i] = static_cast<uint8_t>(i * 7 + static_cast<size_t>(p));
    }
    TempDir dir;
    std::filesystem::create_directory(dir.file("out"));
    const std::string base = dir.file("out/rec3").string();
    write_reconstructed_frame(s, base, s.b_recon);

    const std::vector<uint8_t> y = read_file_bytes(base + ".Y");
    const std::vector<uint8_t> u = read_file_bytes(base + ".U");
    const std::vector<uint8_t> v = read_file_bytes(base + ".V");
    // The sizes are asserted, not just expected, because the lines below index the vectors by
    // them.
    ASSERT_EQ(y.size(), c.luma_bytes);
    ASSERT_EQ(u.size(), c.chroma_bytes);
    ASSERT_EQ(v.size(), c.chroma_bytes);
    // The last sample of the second row comes from the store's second row.
    const size_t chroma_width = static_cast<size_t>(c.chroma_format == 3 ? c.width : c.width / 2);
    // For 714 x 570 the frame is 720 wide: sample 1427 of the file must be sample 720 + 713 = 1433
    // of the store. A writer that ignored the pitch would be six samples off.
    EXPECT_EQ(y[2 * static_cast<size_t>(c.width) - 1],
              s.b_recon.planes[0][static_cast<size_t>(s.frame_width + c.width - 1)]);
    EXPECT_EQ(v[2 * chroma_width - 1], s.b_recon.planes[2][s.chroma_frame_width + chroma_width - 1]);
    // The last byte of the file belongs to the last visible chroma row, for 357 x 285 row 284, and
    // not to the end of the padded plane.
    EXPECT_EQ(u.back(), s.b_recon.planes[1][(c.chroma_bytes / chroma_width - 1) * s.chroma_frame_width +
                                            chroma_width - 1]);
}

// The cases are a picture that fills its frame, one that ends inside a macroblock in both
// directions, 4:2:2 with only the width halved, and 4:4:4 with odd sizes and nothing halved.
INSTANTIATE_TEST_SUITE_P(Cases, WriteReconstructedFrame,
                         testing::Values(PlaneFileCase{720, 576, 1, 414720, 103680},
                                         PlaneFileCase{714, 570, 1, 714 * 570, 357 * 285},
                                         PlaneFileCase{176, 144, 2, 176 * 144, 88 * 144},
                                         PlaneFileCase{175, 143, 3, 175 * 143, 175 * 143}));

TEST(WriteReconstructedFrameNames, ADashWritesNothing)
{
    EncoderState s;
    set_up_encoder_geometry(s, EncoderGeometry{});
    TempDir dir;
    const std::filesystem::path previous = std::filesystem::current_path();
    // A file wrongly made from the relative name would land in the empty temporary folder, where
    // the last check finds it.
    std::filesystem::current_path(dir.path());
    write_reconstructed_frame(s, "-", s.b_recon);
    write_reconstructed_frame(s, "-rec", s.b_recon);
    // The working directory belongs to the whole process, so it is put back before the check and
    // before the temporary folder goes away.
    std::filesystem::current_path(previous);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(WriteReconstructedFrameNames, APlaneFileThatCannotBeCreatedIsFatal)
{
    EncoderState s;
    set_up_encoder_geometry(s, EncoderGeometry{});
    TempDir dir;
    // The folder "missing" is never made. The Y plane is the first to be created, so the message
    // names that file and no other.
    const std::string base = dir.file("missing/rec").string();
    testing::internal::CaptureStderr();
    EXPECT_TRUE(fails_with_message_on_stderr([&] { write_reconstructed_frame(s, base, s.b_recon); }));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Couldn't create " + base + ".Y\n\n");
}

}  // namespace
