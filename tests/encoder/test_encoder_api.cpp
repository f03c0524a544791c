// The encoder's interface: the picture session gives what the file entry
// writes for the same picture, a failure reaches the caller as a Failure
// after its text and a line break went to the diagnostics sink, and nothing
// goes anywhere else.

#include "encoder/api/encoder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/picture_files.h"
#include "tests/support/synthetic_photos.h"
#include "tests/support/test_files.h"

namespace {

// Runs the encoder end to end through its public calls, using pal.par from INSIGNIO_BIN_DIR and a
// synthetic 720 x 576 picture. Settings are read first, a PictureEncoder is made from them and the
// picture, and its encode, reconstruction and best_fit results are then inspected. Sinks append to
// local strings, so reported text can be compared exactly. The failure test needs only a parameter
// file that does not exist.
const std::filesystem::path bin_dir = INSIGNIO_BIN_DIR;

// Pixel i takes bytes 3i to 3i + 2, so pixel 1 takes 3, 4 and 5. The rgb data must hold at least 3
// x width x height bytes, since the loop is bounded by the pixel count alone.
std::vector<Rgb> pixels_of(const RgbPicture& picture)
{
    std::vector<Rgb> pixels(static_cast<size_t>(picture.width) * picture.height);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = Rgb{picture.rgb[3 * i], picture.rgb[3 * i + 1], picture.rgb[3 * i + 2]};
    return pixels;
}

TEST(EncoderApi, PictureSessionGivesTheFileEntrysStreamAtEveryRate)
{
    TempDir dir;
    const RgbPicture picture = detailed_photo_like(720, 576);
    write_file_bytes(dir.file("photo.ppm"), make_ppm(720, 576, pixels_of(picture)));
    const std::string parameters = (bin_dir / "pal.par").string();
    std::string said;
    // Captures said by reference, so the string is declared first and outlives the settings and
    // encoder that are given this sink.
    const EncoderDiagnostics collect = [&said](std::string_view text) { said += text; };
    std::string file_entry_said;
    const EncoderDiagnostics collect_file_entry = [&file_entry_said](std::string_view text) {
        file_entry_said += text;
    };

    const Result<EncoderSettings> settings = EncoderSettings::from_parameter_file(parameters, collect);
    ASSERT_TRUE(settings) << settings.Error().reason;
    EXPECT_EQ(settings->frame_width(), 720);
    EXPECT_EQ(settings->frame_height(), 576);
    Result<PictureEncoder> encoder = PictureEncoder::on_picture(*settings, picture, collect);
    ASSERT_TRUE(encoder);
    // One session encodes both rates while encode_files is called anew for each, so state left by
    // the first encode must not alter the second stream.
    for (const double bit_rate : {6118400.0, 2000000.0}) {
        const Result<std::vector<uint8_t>> stream = encoder->encode(bit_rate);
        ASSERT_TRUE(stream);
        const std::filesystem::path file = dir.file("photo.m2v");
        ASSERT_TRUE(encode_files({parameters, file.string(), dir.file("photo").string(), dir.path().string()},
                                 bit_rate, collect_file_entry));
        EXPECT_EQ(*stream, read_file_bytes(file)) << bit_rate;
    }
    const Result<YCbCrPicture> reconstruction = encoder->reconstruction();
    ASSERT_TRUE(reconstruction);
    EXPECT_EQ(reconstruction->width, 720);
    // Chroma is halved both ways: 720 / 2 = 360 by 576 / 2 = 288, or 103680 samples.
    EXPECT_EQ(reconstruction->cb.size(), size_t{360} * 288);
    // The same progress and warnings as the file entry's, run for run.
    EXPECT_TRUE(said.starts_with("Encoding frame 0 ")) << said;
    EXPECT_EQ(said, file_entry_said);
}

TEST(EncoderApi, BestFitFitsItsBudgetAndSaysWhatItChose)
{
    const RgbPicture picture = detailed_photo_like(720, 576);
    const Result<EncoderSettings> settings = EncoderSettings::from_parameter_file((bin_dir / "pal.par").string());
    ASSERT_TRUE(settings);
    Result<PictureEncoder> encoder = PictureEncoder::on_picture(*settings, picture);
    ASSERT_TRUE(encoder);
    const Result<std::optional<BestFitPicture>> chosen = encoder->best_fit(30592);
    // Two layers are checked before the double dereference: the Result for failure, the optional
    // for whether anything fitted.
    ASSERT_TRUE(chosen && *chosen);
    const BestFitPicture& best = **chosen;
    EXPECT_LE(best.bytes.size(), size_t{30592});
    EXPECT_EQ(best.reconstruction.width, 720);
    EXPECT_TRUE(best_fit_summary(best).starts_with("Best quality: " + std::to_string(best.bytes.size()) + " bytes"));
    // A budget that nothing fits is a normal answer: the Result succeeds and its optional is
    // empty.
    const Result<std::optional<BestFitPicture>> none = encoder->best_fit(100);
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none);
}

TEST(EncoderApi, FailureGoesToTheSinkWithALineBreakAndComesBackAsAFailure)
{
    TempDir dir;
    const std::string missing = dir.file("missing.par").string();
    std::string said;
    testing::internal::CaptureStderr();
    const Result<EncoderSettings> settings =
        EncoderSettings::from_parameter_file(missing, [&said](std::string_view text) { said += text; });
    // Ends the capture before the assertion that may return early, so stderr is restored in either
    // case.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_FALSE(settings);
    EXPECT_EQ(settings.Error().reason, "Couldn't open parameter file " + missing);
    EXPECT_EQ(said, settings.Error().reason + "\n");

    // No sink is given here; the call must fail without leaving an output file behind.
    const Status encoded = encode_files({missing, dir.file("out.m2v").string(), "card", ""}, 1e6);
    ASSERT_FALSE(encoded);
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.m2v")));
}

}  // namespace
