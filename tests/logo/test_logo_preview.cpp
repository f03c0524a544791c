// The preview of an encoding handed over in memory: the reconstruction planes
// are taken with their strides, the stream must decode, the PSNR is measured
// against the source luma given, and what does not fit is left out rather
// than guessed.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "logo/logo_preview.h"
#include "media/picture_quality.h"
#include "media/mpeg_decoder.h"
#include "tests/support/encoder_runs.h"
#include "tests/support/decode_check.h"
#include "tests/support/parameter_file.h"
#include "tests/support/picture_files.h"
#include "tests/support/stream_check.h"
#include "tests/support/test_card.h"
#include "tests/support/test_files.h"

namespace {

constexpr int WIDTH = 176;
constexpr int HEIGHT = 144;
constexpr uint64_t ROOM = 30592;
constexpr int ATTEMPTS = 3;
// Padding bytes at the end of every row of the planes handed over, with a
// value no sample has, so that a row read with the wrong stride shows.
constexpr int PADDING = 9;
constexpr uint8_t PADDING_VALUE = 3;

struct Encoding {
    std::vector<uint8_t> stream;
    PlanarFrame reconstruction;
    std::vector<uint8_t> sourceLuma;
};

// A test card encoded by the encoder's entry; its source luma is the one the
// logo path computes from the same RGB picture.
const Encoding& encoding()
{
    static const Encoding encoded = [] {
        TempDir dir;
        const std::vector<Rgb> card = test_card(WIDTH, HEIGHT);
        write_file_bytes(dir.file("card.ppm"), make_ppm(WIDTH, HEIGHT, card));
        ParameterFileText text;
        text.set("horizontal_size", WIDTH).set("vertical_size", HEIGHT);
        text.write(dir.file("test.par"));
        run_encoder(dir.file("test.par").string(), dir.file("out.m2v").string(), "card", 400000.0,
                    dir.path().string() + "/");
        const PictureLayout layout{WIDTH, HEIGHT, 1};
        Encoding e;
        e.stream = read_file_bytes(dir.file("out.m2v"));
        e.reconstruction = read_reconstruction(dir.file("q0"), layout);
        expect_decodes_to_reconstructions(dir.file("out.m2v"), layout, {e.reconstruction}, 50.0);
        RgbPicture rgb;
        rgb.width = WIDTH;
        rgb.height = HEIGHT;
        for (const Rgb& pixel : card)
            rgb.rgb.insert(rgb.rgb.end(), {pixel.r, pixel.g, pixel.b});
        e.sourceLuma = StudioLumaOf(rgb);
        return e;
    }();
    return encoded;
}

// A plane copied into rows of WIDTH + PADDING bytes.
struct PaddedPlane {
    // The view points into these bytes, so it holds only as long as this object lives and the
    // vector is not resized.
    std::vector<uint8_t> bytes;
    PlaneView view;

    PaddedPlane(const std::vector<uint8_t>& plane, int width, int height)
        : bytes(static_cast<std::size_t>(width + PADDING) * height, PADDING_VALUE)
    {
        // Row y starts at y x width in the source and at y x (width + 9) here: luma row 1 goes
        // from byte 176 to byte 185, and bytes 176 to 184 keep the padding value.
        for (int y = 0; y < height; ++y)
            std::copy_n(plane.begin() + static_cast<std::ptrdiff_t>(y) * width, width,
                        bytes.begin() + static_cast<std::ptrdiff_t>(y) * (width + PADDING));
        view = {bytes.data(), width, height, width + PADDING};
    }
};

// A view of a plane without padding: the stride equals the width. It owns nothing, so the vector
// must outlive it.
PlaneView packed(const std::vector<uint8_t>& plane, int width, int height)
{
    return {plane.data(), width, height, width};
}

TEST(PreviewOfEncodedLogo, TakesTheReconstructionPlanesWithTheirStridesAndMeasuresAgainstTheSource)
{
    const Encoding& e = encoding();
    const auto& planes = e.reconstruction.planes;
    const PaddedPlane y(planes[0], WIDTH, HEIGHT);
    // Chroma has half the luma's width and height, 88 x 72, and so a stride of 97 where luma has
    // 185.
    const PaddedPlane cb(planes[1], WIDTH / 2, HEIGHT / 2);
    const PaddedPlane cr(planes[2], WIDTH / 2, HEIGHT / 2);
    const Result<LogoPreview> preview = PreviewOfEncodedLogo({y.view, cb.view, cr.view}, e.stream, ROOM, ATTEMPTS,
                                                             packed(e.sourceLuma, WIDTH, HEIGHT), "card.bmp");
    ASSERT_TRUE(preview) << preview.Error().Describe();
    EXPECT_EQ(preview->picture.width, WIDTH);
    EXPECT_EQ(preview->picture.height, HEIGHT);
    // The planes must come back packed: equality with the unpadded vectors fails if one padding
    // byte gets in or a row starts at the wrong place.
    EXPECT_EQ(preview->picture.y, planes[0]);
    EXPECT_EQ(preview->picture.cb, planes[1]);
    EXPECT_EQ(preview->picture.cr, planes[2]);
    EXPECT_EQ(preview->nStreamBytes, e.stream.size());
    EXPECT_EQ(preview->nStreamRoom, ROOM);
    EXPECT_EQ(preview->nAttempts, ATTEMPTS);
    ASSERT_TRUE(preview->lumaPsnr);
    EXPECT_DOUBLE_EQ(*preview->lumaPsnr, plane_psnr(e.sourceLuma, planes[0]));
    // The equality above would also hold for the luma of some other picture; the floor of 25 dB
    // shows that source and planes belong to the same card.
    EXPECT_GT(*preview->lumaPsnr, 25.0);
}

TEST(PreviewOfEncodedLogo, WithoutFittingPlanesShowsTheDecodedStreamAndWithoutFittingSourceNoPsnr)
{
    const Encoding& e = encoding();
    const auto& planes = e.reconstruction.planes;
    const Result<YCbCrPicture> decoded = DecodeLogoStream(e.stream.data(), e.stream.size());
    ASSERT_TRUE(decoded);
    const std::vector<uint8_t> smallLuma(static_cast<std::size_t>(WIDTH / 2) * HEIGHT, 128);
    // Each view stays inside its vector even where it does not fit the picture: the luma view of
    // 128 rows is just the top of the 144. The source is either empty or 88 x 144, so no case can
    // give a PSNR.
    const struct {
        const char* name;
        ReconstructionPlanes planes;
        PlaneView source;
    } cases[] = {
        {"no planes", {}, {}},
        {"luma plane of another size",
         {packed(planes[0], WIDTH, HEIGHT - 16), packed(planes[1], WIDTH / 2, HEIGHT / 2),
          packed(planes[2], WIDTH / 2, HEIGHT / 2)},
         packed(smallLuma, WIDTH / 2, HEIGHT)},
        {"chroma plane missing", {packed(planes[0], WIDTH, HEIGHT), {}, packed(planes[2], WIDTH / 2, HEIGHT / 2)}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Result<LogoPreview> preview = PreviewOfEncodedLogo(c.planes, e.stream, ROOM, 1, c.source, "card.bmp");
        ASSERT_TRUE(preview);
        EXPECT_EQ(preview->picture.y, decoded->y);
        EXPECT_EQ(preview->picture.cb, decoded->cb);
        EXPECT_FALSE(preview->lumaPsnr);
    }
}

TEST(PreviewOfEncodedLogo, AStreamThatDoesNotDecodeIsAFailureNamingTheSource)
{
    const Encoding& e = encoding();
    // Half of the stream, closed again with a sequence end code, so that the missing picture data
    // and not a missing end is what fails.
    std::vector<uint8_t> cut(e.stream.begin(), e.stream.begin() + static_cast<std::ptrdiff_t>(e.stream.size() / 2));
    const uint8_t end[] = {0x00, 0x00, 0x01, 0xB7};
    cut.insert(cut.end(), std::begin(end), std::end(end));
    const auto& planes = e.reconstruction.planes;
    // The planes and the source luma fit here as in the first test, so the error can come only
    // from the stream: good planes do not stand in for one that fails to decode.
    const Result<LogoPreview> preview =
        PreviewOfEncodedLogo({packed(planes[0], WIDTH, HEIGHT), packed(planes[1], WIDTH / 2, HEIGHT / 2),
                              packed(planes[2], WIDTH / 2, HEIGHT / 2)},
                             cut, ROOM, 1, packed(e.sourceLuma, WIDTH, HEIGHT), "card.bmp");
    ASSERT_FALSE(preview);
    EXPECT_EQ(preview.Error().path, "card.bmp");
    EXPECT_NE(preview.Error().reason.find("does not decode"), std::string::npos) << preview.Error().reason;
}

// The update, --preview and the dialog's preview take the same names as
// ready streams: .m2v in any letter case after a name.
TEST(ReadyStreamName, IsAnM2vExtensionInAnyCase)
{
    const std::pair<const char*, bool> cases[] = {
        {"logo.m2v", true},  {"/a/LOGO.M2V", true}, {"Logo.M2v", true},   {".m2v", false},
        {"logom2v", false},  {"logo.m2v.bmp", false}, {"logo.bmp", false}, {"", false},
    };
    for (const auto& [name, ready] : cases)
        EXPECT_EQ(IsReadyStreamName(name), ready) << name;
}

}  // namespace
