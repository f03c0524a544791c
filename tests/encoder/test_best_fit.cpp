#include "encoder/best_fit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/picture_files.h"
#include "tests/support/stream_check.h"
#include "tests/support/test_card.h"
#include "tests/support/test_files.h"

namespace {

const std::filesystem::path bin_dir = INSIGNIO_BIN_DIR;

struct BestFitCase {
    const char* name;
    const char* parameter_file;
    int width;
    int height;
    bool flat;  // a flat grey picture instead of the test card
    int64_t budget;
    bool fits;
};

// The test card needs about 9 KB at the coarsest scale; a flat picture only
// its headers and slices.
const BestFitCase cases[] = {
    {"palCardFullRoom", "pal.par", 720, 576, false, 30592, true},
    {"palCardHalfRoom", "pal.par", 720, 576, false, 15000, true},
    {"ntscCardFullRoom", "ntsc.par", 720, 480, false, 30592, true},
    {"palFlatPicture", "pal.par", 720, 576, true, 30592, true},
    {"palCardTooSmall", "pal.par", 720, 576, false, 2000, false},
};

class BestFitTest : public testing::TestWithParam<BestFitCase> {};

TEST_P(BestFitTest, StreamsFitAndDecodeOrNothingIsWritten)
{
    const BestFitCase& c = GetParam();
    TempDir dir;
    const auto pixels = c.flat ? flat_picture(c.width, c.height, Rgb{90, 140, 200}) : test_card(c.width, c.height);
    write_file_bytes(dir.file("card.ppm"), make_ppm(c.width, c.height, pixels));
    const std::filesystem::path stream = dir.file("out.m2v");

    testing::internal::CaptureStderr();
    const int written = run_best_fit_encoder((bin_dir / c.parameter_file).string(), stream.string(),
                                             dir.file("card").string(), c.budget, "");
    const std::string report = testing::internal::GetCapturedStderr();

    if (!c.fits) {
        EXPECT_EQ(written, 0);
        EXPECT_FALSE(std::filesystem::exists(stream));
        return;
    }
    ASSERT_EQ(written, 1) << report;
    const auto size = static_cast<int64_t>(std::filesystem::file_size(stream));
    EXPECT_LE(size, c.budget);
    // The predicted size in the report is the size written.
    EXPECT_NE(report.find("Best quality: " + std::to_string(size) + " bytes"), std::string::npos) << report;

    const PictureLayout layout{c.width, c.height, 1};
    const DecodeResult decoded = decode_with_ffmpeg(stream, layout);
    ASSERT_EQ(decoded.exit_code, 0) << decoded.errors;
    ASSERT_EQ(decoded.frames.size(), 1u);
    // A sane quality figure is reported.
    const size_t psnr_at = report.find("luma PSNR ");
    ASSERT_NE(psnr_at, std::string::npos);
    EXPECT_GT(std::stod(report.substr(psnr_at + 10)), 20.0) << report;
    if (!c.flat) {
        EXPECT_GT(size, c.budget - 64) << "the room is filled to within a few bytes";
    }
}

INSTANTIATE_TEST_SUITE_P(Pictures, BestFitTest, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<BestFitCase>& info) { return info.param.name; });

}  // namespace
