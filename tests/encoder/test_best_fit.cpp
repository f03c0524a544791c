#include "encoder/search/best_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <string>

#include "encoder/input/studio_conversion.h"
#include "encoder/sequence/session.h"
#include "tests/support/encoder_runs.h"
#include "tests/support/picture_files.h"
#include "tests/support/stream_check.h"
#include "tests/support/synthetic_photos.h"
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

// The test card needs about 10 KB at the coarsest scale and matrix; a flat
// picture only its headers, slices, DC differences and ends of block.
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

enum class Content { card, flat, noise, photo, lines };

// Thin horizontal lines of changing spacing and colour: energy in the
// vertical frequencies, which the alternate scan reaches first.
std::vector<Rgb> lines_picture(int width, int height)
{
    std::vector<Rgb> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool line = (y % (3 + x / 90)) == 0;
            pixels[static_cast<size_t>(y * width + x)] =
                line ? Rgb{static_cast<uint8_t>(x / 3), 20, 200} : Rgb{230, 230, static_cast<uint8_t>(y / 3)};
        }
    return pixels;
}

// Every sample drawn at random: the hardest picture there is to code.
std::vector<Rgb> noise_picture(int width, int height)
{
    std::mt19937 random(5);
    std::uniform_int_distribution<int> sample(0, 255);
    std::vector<Rgb> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (Rgb& p : pixels)
        p = Rgb{static_cast<uint8_t>(sample(random)), static_cast<uint8_t>(sample(random)),
                static_cast<uint8_t>(sample(random))};
    return pixels;
}

RgbPicture rgb_picture(Content content, int width, int height)
{
    if (content == Content::photo)
        return synthetic_photos::detailed_photo_like(width, height);
    const std::vector<Rgb> pixels = content == Content::card    ? test_card(width, height)
                                    : content == Content::noise ? noise_picture(width, height)
                                    : content == Content::lines ? lines_picture(width, height)
                                                                : flat_picture(width, height, Rgb{90, 140, 200});
    RgbPicture picture;
    picture.width = width;
    picture.height = height;
    for (const Rgb& p : pixels)
        picture.rgb.insert(picture.rgb.end(), {p.r, p.g, p.b});
    return picture;
}

// The luma plane of PICTURE's studio-level conversion in the configuration S.
std::vector<uint8_t> studio_luma(const EncoderState& s, const RgbPicture& picture)
{
    const FrameStore store = StudioConversion(s, picture.rgb).frame(ChromaRounding::nearest);
    return {store.planes[0].begin(), store.planes[0].end()};
}

struct InMemoryCase {
    const char* name;
    const char* parameter_file;
    int height;
    Content content;
    int64_t budget;
    bool fits;
};

// The test card needs about 10 KB at the coarsest matrix and scale, a flat
// picture about 6 KB for its DC differences and ends of block.
const InMemoryCase in_memory_cases[] = {
    {"palCardFullRoom", "pal.par", 576, Content::card, 30592, true},
    {"ntscCardFullRoom", "ntsc.par", 480, Content::card, 30592, true},
    {"ntscCardSmallRoom", "ntsc.par", 480, Content::card, 16000, true},
    {"palCardCoarsestMatrix", "pal.par", 576, Content::card, 11000, true},
    {"palDetailedPhotoFullRoom", "pal.par", 576, Content::photo, 30592, true},
    {"palFlatSmallRoom", "pal.par", 576, Content::flat, 8000, true},
    {"palNoiseFullRoom", "pal.par", 576, Content::noise, 30592, true},
    {"palNoiseLargeRoom", "pal.par", 576, Content::noise, 200000, true},
    {"palNoiseBeyondTheDecoderBuffer", "pal.par", 576, Content::noise, 2000000, true},
    {"palLinesFullRoom", "pal.par", 576, Content::lines, 30592, true},
    {"ntscCardTooSmall", "ntsc.par", 480, Content::card, 6000, false},
};

class InMemoryBestFit : public testing::TestWithParam<InMemoryCase> {};

// The stream fits, says what it is, decodes, and the reconstruction it comes
// with is what a decoder makes of it.
TEST_P(InMemoryBestFit, StreamFitsDecodesAndComesWithItsReconstruction)
{
    const InMemoryCase& c = GetParam();
    const RgbPicture picture = rgb_picture(c.content, 720, c.height);
    EncoderSession session = EncoderSession::on_rgb_picture((bin_dir / c.parameter_file).string(), picture);
    const std::optional<BestFitStream> stream = encode_best_fit(session, c.budget);
    if (!c.fits) {
        EXPECT_FALSE(stream.has_value());
        return;
    }
    ASSERT_TRUE(stream.has_value());
    const std::vector<uint8_t>& bytes = stream->bytes;
    ASSERT_GE(bytes.size(), 8u);
    // A decoder's buffer (112 x 16 kbit in both parameter files) holds the
    // whole picture.
    const int64_t room = std::min<int64_t>(c.budget, 112 * 16384 / 8);
    EXPECT_LE(static_cast<int64_t>(bytes.size()), room);
    EXPECT_EQ(static_cast<int64_t>(bytes.size()), stream->choice.predicted_bytes);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4), (std::vector<uint8_t>{0, 0, 1, 0xB3}));
    EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 4, bytes.end()), (std::vector<uint8_t>{0, 0, 1, 0xB7}));
    if (c.content != Content::flat) {
        EXPECT_GT(static_cast<int64_t>(bytes.size()), room - 64) << "the room is filled to within a few bytes";
    }
    // The decoding below then checks the alternate scan too.
    if (c.content == Content::lines) {
        EXPECT_EQ(stream->choice.alternate_scan, 1);
    }

    TempDir dir;
    write_file_bytes(dir.file("best.m2v"), bytes);
    const PictureLayout layout{720, c.height, 1};
    const DecodeResult decoded = decode_with_ffmpeg(dir.file("best.m2v"), layout);
    ASSERT_EQ(decoded.exit_code, 0) << decoded.errors;
    EXPECT_EQ(decoded.errors, "");
    ASSERT_EQ(decoded.frames.size(), 1u);
    PlanarFrame reconstruction;
    for (size_t plane = 0; plane < 3; ++plane)
        reconstruction.planes[plane].assign(stream->reconstruction.planes[plane].begin(),
                                            stream->reconstruction.planes[plane].end());
    // Two inverse transforms may differ by one in a sample now and then.
    EXPECT_GE(frame_psnr(decoded.frames[0], reconstruction), 50.0);
    // The mode codes the picture's exact studio-level conversion, not the
    // session's default one.
    const std::vector<uint8_t> source_luma = studio_luma(session.state(), picture);
    const double decoded_psnr = plane_psnr(decoded.frames[0].planes[0], source_luma);
    if (std::isinf(decoded_psnr))
        EXPECT_TRUE(std::isinf(stream->luma_psnr)) << stream->luma_psnr;
    else
        EXPECT_NEAR(stream->luma_psnr, decoded_psnr, 0.05);
}

INSTANTIATE_TEST_SUITE_P(Pictures, InMemoryBestFit, testing::ValuesIn(in_memory_cases),
                         [](const testing::TestParamInfo<InMemoryCase>& info) { return info.param.name; });

// The mode leaves the session as it found it: the default runs after it give
// the streams a new session gives, and a session that has run first gives the
// mode the same picture. The file entry codes the same stream.
TEST(BestFitSession, LeavesTheDefaultRunsAloneAndSharesThePreparedPicture)
{
    const RgbPicture picture = rgb_picture(Content::card, 720, 576);
    const std::string parameter_file = (bin_dir / "pal.par").string();
    const double bit_rate = 30592.0 * 8 * 25;
    const int64_t budget = 25000;

    EncoderSession fresh = EncoderSession::on_rgb_picture(parameter_file, picture);
    const std::vector<uint8_t> default_stream = fresh.encode(bit_rate);

    EncoderSession best_first = EncoderSession::on_rgb_picture(parameter_file, picture);
    const std::optional<BestFitStream> best = encode_best_fit(best_first, budget);
    ASSERT_TRUE(best.has_value());
    EXPECT_EQ(best_first.encode(bit_rate), default_stream);
    EXPECT_EQ(best_first.encode(bit_rate * 0.5), fresh.encode(bit_rate * 0.5));

    EncoderSession default_first = EncoderSession::on_rgb_picture(parameter_file, picture);
    EXPECT_EQ(default_first.encode(bit_rate), default_stream);
    const std::optional<BestFitStream> best_after = encode_best_fit(default_first, budget);
    ASSERT_TRUE(best_after.has_value());
    EXPECT_EQ(best_after->bytes, best->bytes);

    TempDir dir;
    write_file_bytes(dir.file("card.ppm"), make_ppm(720, 576, test_card(720, 576)));
    testing::internal::CaptureStderr();
    ASSERT_EQ(run_best_fit_encoder(parameter_file, dir.file("card.m2v").string(), dir.file("card").string(), budget,
                                   ""),
              1);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(read_file_bytes(dir.file("card.m2v")), best->bytes);
}

// A picture coded at the finest scales keeps its chroma levels rounded for a
// player's up-sampling: decoded by ffmpeg, it shows its colours closer than
// even the uncoded nearest levels could. A picture coded coarsely is coded
// from the nearest levels, whose fine cancellations it could not keep.
TEST(BestFitChromaRounding, FinelyCodedPicturesKeepLevelsRoundedForUpSampling)
{
    struct Case {
        const char* name;
        RgbPicture picture;
        ChromaRounding coded;
    };
    const Case cases[] = {
        {"flat regions", flat_regions_like(720, 576), ChromaRounding::for_upsampling},
        {"detailed photograph", synthetic_photos::detailed_photo_like(720, 576), ChromaRounding::nearest},
    };
    const int64_t budget = 30592;
    for (const Case& c : cases) {
        EncoderSession session = EncoderSession::on_rgb_picture((bin_dir / "pal.par").string(), c.picture);
        const std::optional<BestFitStream> stream = encode_best_fit(session, budget);
        ASSERT_TRUE(stream.has_value()) << c.name;
        const FrameStore source = StudioConversion(session.state(), c.picture.rgb).frame(c.coded);
        const std::optional<BestFitStream> from_source = encode_best_fit(session.state(), source, {}, budget);
        ASSERT_TRUE(from_source.has_value()) << c.name;
        EXPECT_EQ(stream->bytes, from_source->bytes) << c.name;
        if (c.coded == ChromaRounding::nearest)
            continue;

        TempDir dir;
        write_file_bytes(dir.file("best.m2v"), stream->bytes);
        const DecodeResult decoded = decode_with_ffmpeg(dir.file("best.m2v"), PictureLayout{720, 576, 1});
        ASSERT_EQ(decoded.exit_code, 0) << decoded.errors;
        ASSERT_EQ(decoded.frames.size(), 1u);
        const FrameStore nearest =
            StudioConversion(session.state(), c.picture.rgb).frame(ChromaRounding::nearest);
        const double coded_psnr = shown_rgb_psnr(decoded.frames[0], c.picture.rgb, 720, 576);
        const double nearest_psnr = shown_rgb_psnr(planar_frame(nearest), c.picture.rgb, 720, 576);
        // Measured: 44.42 dB coded, 44.03 dB for the uncoded nearest levels.
        EXPECT_GT(coded_psnr, nearest_psnr + 0.2) << c.name << ": " << coded_psnr << " and " << nearest_psnr;
    }
}

// How much chroma errors count follows the picture's detail: a picture whose
// detail is nearly all in luma weighs colour more than the half of a picture
// with as much colour detail as luma detail, one whose detail is nearly all
// colour weighs it less, and a flat grey one (no detail to compare) keeps the
// half.
TEST(BestFitChromaWeight, FollowsTheColourDetailAgainstTheLumaDetail)
{
    std::mt19937 random(5);
    std::uniform_int_distribution<int> texture(-40, 40);
    RgbPicture grey_texture;
    RgbPicture colour_texture;
    for (RgbPicture* picture : {&grey_texture, &colour_texture}) {
        picture->width = 720;
        picture->height = 576;
    }
    for (int i = 0; i < 720 * 576; ++i) {
        const int t = texture(random);
        const int u = texture(random);
        // Grey texture with a faint colour cast; colour texture at constant
        // luma (red against blue traded so that 0.299 R + 0.114 B stays).
        grey_texture.rgb.insert(grey_texture.rgb.end(), {static_cast<uint8_t>(128 + t + 4),
                                                         static_cast<uint8_t>(128 + t),
                                                         static_cast<uint8_t>(128 + t - 4)});
        colour_texture.rgb.insert(colour_texture.rgb.end(),
                                  {static_cast<uint8_t>(128 + u), 128, static_cast<uint8_t>(128 - u * 299 / 114 / 3)});
    }
    const RgbPicture grey = rgb_picture(Content::flat, 720, 576);
    struct Case {
        const char* name;
        const RgbPicture* picture;
        double lowest;
        double highest;
    };
    const Case cases[] = {
        {"grey texture", &grey_texture, 0.6, 2.0},
        {"colour texture", &colour_texture, 0.25, 0.45},
        {"flat colour", &grey, 0.5, 0.5},
    };
    for (const Case& c : cases) {
        EncoderSession session = EncoderSession::on_rgb_picture((bin_dir / "pal.par").string(), *c.picture);
        const std::optional<BestFitStream> stream = encode_best_fit(session, 30592);
        ASSERT_TRUE(stream.has_value()) << c.name;
        EXPECT_GE(stream->choice.chroma_weight, c.lowest) << c.name;
        EXPECT_LE(stream->choice.chroma_weight, c.highest) << c.name;
    }
}

}  // namespace
