// The best-quality mode through the built insignio: convert-only and batch
// updates with --best against the same runs without it. Every stream is
// decoded with ffmpeg.

#include <gtest/gtest.h>

#include <cmath>

#include "tests/support/firmware_files.h"
#include "tests/support/picture_files.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/stream_check.h"
#include "tests/support/test_files.h"
#include "tools/sample_logos.h"

namespace {

namespace fs = std::filesystem;

const fs::path INSIGNIO = fs::path(INSIGNIO_BIN_DIR) / "insignio";

// The room of convert-only streams and the logo chunks' header.
constexpr int64_t CONVERT_ONLY_ROOM = 0x7800;
constexpr int64_t CHUNK_HEADER = 128;

// Indexes into standard_chunks().
constexpr size_t BOOT = 1, MENU = 2;

class BestQuality : public testing::Test {
protected:
    BestQuality()
    {
        fs::create_directory(dir.file("tmp"));
        fs::create_directory(dir.file("work"));
        environment.set("TMPDIR", dir.file("tmp").string());
    }

    ProgramResult run(const std::vector<std::string>& args) { return run_program(INSIGNIO, args, dir.file("work")); }

    std::string bitmap(const std::string& name, const std::vector<Rgb>& pixels, int height)
    {
        write_file_bytes(dir.file(name), make_bmp24(720, height, pixels));
        return dir.file(name).string();
    }

    // Luma PSNR of STREAM against PICTURE; the stream must decode cleanly.
    double luma_psnr(const std::vector<uint8_t>& stream, const std::vector<Rgb>& picture, int height)
    {
        const fs::path path = dir.file("check.m2v");
        write_file_bytes(path, stream);
        const DecodeResult decoded = decode_with_ffmpeg(path, PictureLayout{720, height, 1});
        fs::remove(path);
        EXPECT_EQ(decoded.exit_code, 0) << decoded.errors;
        EXPECT_EQ(decoded.errors, "");
        if (decoded.frames.size() != 1) {
            ADD_FAILURE() << decoded.frames.size() << " frames";
            return 0.0;
        }
        return plane_psnr(decoded.frames[0].planes[0], encoder_luma(picture));
    }

    TempDir dir;
    ScopedEnvironment environment;
};

struct ConvertCase {
    const char* name;
    SampleLogo kind;
    int height;
};

const ConvertCase convert_cases[] = {
    {"palCard", SampleLogo::TestCard, 576},
    {"ntscCard", SampleLogo::TestCard, 480},
    {"palGradient", SampleLogo::Gradient, 576},
};

class BestConvertOnly : public BestQuality, public testing::WithParamInterface<ConvertCase> {};

// The --best stream fits the convert-only room, decodes, and is closer to the
// picture than the default stream.
TEST_P(BestConvertOnly, StreamFitsDecodesAndIsSharperThanTheDefault)
{
    const ConvertCase& c = GetParam();
    const std::vector<Rgb> pixels = sample_logo(c.kind, 720, c.height);
    const std::string plain = bitmap("plain.bmp", pixels, c.height);
    const std::string best = bitmap("best.bmp", pixels, c.height);

    const ProgramResult plain_run = run({"-c", plain});
    ASSERT_EQ(plain_run.exit_code, 0) << plain_run.err;
    const ProgramResult best_run = run({"-c", "--best", best});
    ASSERT_EQ(best_run.exit_code, 0) << best_run.err;
    EXPECT_EQ(best_run.out, "width: 720, height: " + std::to_string(c.height) + "\nconvert" + best + "ГОТОВО!!\n");

    const std::vector<uint8_t> plain_stream = read_file_bytes(dir.file("plain.m2v"));
    const std::vector<uint8_t> best_stream = read_file_bytes(dir.file("best.m2v"));
    EXPECT_LE(static_cast<int64_t>(best_stream.size()), CONVERT_ONLY_ROOM - CHUNK_HEADER);
    const double plain_psnr = luma_psnr(plain_stream, pixels, c.height);
    const double best_psnr = luma_psnr(best_stream, pixels, c.height);
    EXPECT_GT(best_psnr, plain_psnr + 1.0) << "default " << plain_psnr << " dB, best " << best_psnr << " dB";
    EXPECT_TRUE(fs::is_empty(dir.file("tmp")));
}

INSTANTIATE_TEST_SUITE_P(Pictures, BestConvertOnly, testing::ValuesIn(convert_cases),
                         [](const testing::TestParamInfo<ConvertCase>& info) { return info.param.name; });

enum class Outcome {
    both_fit,       // the default stream and the mode's fit
    only_best_fits, // the default loop's last stream is still too large
    neither_fits,   // the mode finds nothing and does what the default does
};

struct UpdateCase {
    const char* name;
    uint32_t room;
    Outcome outcome;
};

// The test card needs about 10 KB in the mode at its coarsest matrix and
// scale; the default loop's last attempt is 19.9 KB.
const UpdateCase update_cases[] = {
    {"fullRoom", 0x7800, Outcome::both_fit},
    {"smallRoom", 0x4800, Outcome::only_best_fits},
    {"roomTooSmallForEither", 0x1000, Outcome::neither_fits},
};

class BestUpdate : public BestQuality, public testing::WithParamInterface<UpdateCase> {};

// A batch update with --best writes a stream of the mode that fits each
// logo's chunk; when none fits, the update ends as the default one does.
TEST_P(BestUpdate, LogosFitAndDecodeOrTheUpdateEndsAsTheDefaultOne)
{
    const UpdateCase& c = GetParam();
    std::vector<TestChunk> chunks = standard_chunks();
    chunks[BOOT].room = c.room;
    chunks[MENU].room = c.room;
    const std::vector<uint8_t> image = make_image(chunks, "V1.0");
    write_file_bytes(dir.file("plain.abs"), image);
    write_file_bytes(dir.file("best.abs"), image);
    const std::vector<Rgb> pal = sample_logo(SampleLogo::TestCard, 720, 576);
    const std::vector<Rgb> ntsc = sample_logo(SampleLogo::TestCard, 720, 480);
    const std::string boot = bitmap("boot.bmp", pal, 576);
    const std::string menu = bitmap("menu.bmp", ntsc, 480);

    const ProgramResult plain_run = run({dir.file("plain.abs").string(), "-t", boot, "-m", menu});
    const ProgramResult best_run = run({dir.file("best.abs").string(), "--best", "-t", boot, "-m", menu});
    const std::vector<uint8_t> plain_image = read_file_bytes(dir.file("plain.abs"));
    const std::vector<uint8_t> best_image = read_file_bytes(dir.file("best.abs"));
    EXPECT_TRUE(fs::is_empty(dir.file("tmp")));
    EXPECT_EQ(plain_run.exit_code, c.outcome == Outcome::both_fit ? 0 : 1) << plain_run.err;
    if (c.outcome == Outcome::neither_fits) {
        EXPECT_EQ(best_run.exit_code, plain_run.exit_code);
        EXPECT_EQ(best_run.out, plain_run.out);
        EXPECT_EQ(best_image, image);
        EXPECT_EQ(plain_image, image);
        return;
    }
    ASSERT_EQ(best_run.exit_code, 0) << best_run.err;
    EXPECT_NE(best_image, plain_image);
    for (const size_t logo : {BOOT, MENU}) {
        const size_t at = chunk_offset(chunks, logo);
        const size_t size = get_be32(best_image, at + 4) - 112;
        EXPECT_LE(size, c.room - CHUNK_HEADER);
        const std::vector<uint8_t> stream(best_image.begin() + static_cast<ptrdiff_t>(at + CHUNK_HEADER),
                                          best_image.begin() + static_cast<ptrdiff_t>(at + CHUNK_HEADER + size));
        const int height = logo == BOOT ? 576 : 480;
        EXPECT_GE(luma_psnr(stream, logo == BOOT ? pal : ntsc, height), 25.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Rooms, BestUpdate, testing::ValuesIn(update_cases),
                         [](const testing::TestParamInfo<UpdateCase>& info) { return info.param.name; });

}  // namespace
