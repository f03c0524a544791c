// The best-quality mode through the built insignio: convert-only and batch
// updates with --best against the same runs without it. Every stream is
// decoded with ffmpeg and with libmpeg2, its headers checked, and its luma
// measured against the picture's exact studio-level conversion.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <span>

#include "media/mpeg_decoder.h"
#include "tests/support/firmware_files.h"
#include "tests/support/picture_files.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/stream_check.h"
#include "tests/support/test_files.h"
#include "tools/sample_logos.h"

namespace {

namespace fs = std::filesystem;

const fs::path INSIGNIO = fs::path(INSIGNIO_BIN_DIR) / "insignio";

// The picture's luma at exact studio levels with BT.601 weights (ffmpeg's
// yuv420p of it): what the receiver should show.
std::vector<uint8_t> studio_luma(const std::vector<Rgb>& pixels)
{
    std::vector<uint8_t> luma;
    luma.reserve(pixels.size());
    for (const Rgb& p : pixels)
        luma.push_back(
            static_cast<uint8_t>(std::lround(16.0 + (0.299 * p.r + 0.587 * p.g + 0.114 * p.b) * 219.0 / 255.0)));
    return luma;
}

// N bits of DATA from bit AT on, most significant first.
uint32_t bits_at(std::span<const uint8_t> data, size_t at, int n)
{
    uint32_t value = 0;
    for (int i = 0; i < n; ++i, ++at)
        value = (value << 1) | ((data[at / 8] >> (7 - at % 8)) & 1u);
    return value;
}

// Where each start code of CODE begins in STREAM.
std::vector<size_t> start_codes(const std::vector<uint8_t>& stream, uint8_t code)
{
    std::vector<size_t> found;
    for (size_t i = 0; i + 4 <= stream.size(); ++i)
        if (stream[i] == 0 && stream[i + 1] == 0 && stream[i + 2] == 1 && stream[i + 3] == code)
            found.push_back(i);
    return found;
}

constexpr uint8_t SEQUENCE_HEADER = 0xB3, EXTENSION = 0xB5, PICTURE = 0x00, SEQUENCE_END = 0xB7;
constexpr uint32_t SEQUENCE_EXTENSION_ID = 1, PICTURE_CODING_EXTENSION_ID = 8;
constexpr uint32_t MAIN_PROFILE_AT_MAIN_LEVEL = 0x48, CHROMA_420 = 1, INTRA_CODED = 1, FRAME_PICTURE = 3;
constexpr uint32_t VBV_BUFFER_UNIT_BITS = 16384, BIT_RATE_UNIT = 400, CLOCK_HZ = 90000;

// What a receiver needs of a --best stream: Main Profile at Main Level,
// 4:2:0, one progressive intra frame picture at the picture's size, a
// decoder buffer that holds it and a vbv_delay that fills the buffer with at
// least the picture, ending with a sequence end code.
void expect_conforming(const std::vector<uint8_t>& stream, int height)
{
    const std::vector<size_t> sequence = start_codes(stream, SEQUENCE_HEADER);
    const std::vector<size_t> pictures = start_codes(stream, PICTURE);
    const std::vector<size_t> extensions = start_codes(stream, EXTENSION);
    ASSERT_EQ(sequence.size(), 1u);
    ASSERT_EQ(pictures.size(), 1u);
    const std::span<const uint8_t> bytes(stream);
    // An extension of the kind ID, the first after the start code at FROM.
    const auto extension = [&](uint32_t id, size_t from) -> std::optional<size_t> {
        for (const size_t at : extensions)
            if (at > from && bits_at(bytes, 8 * (at + 4), 4) == id)
                return 8 * (at + 4);
        return std::nullopt;
    };
    const std::optional<size_t> sequence_extension = extension(SEQUENCE_EXTENSION_ID, sequence[0]);
    const std::optional<size_t> coding_extension = extension(PICTURE_CODING_EXTENSION_ID, pictures[0]);
    ASSERT_TRUE(sequence_extension && coding_extension);
    const size_t header = 8 * (sequence[0] + 4);
    EXPECT_EQ(bits_at(bytes, header, 12), 720u);
    EXPECT_EQ(bits_at(bytes, header + 12, 12), static_cast<uint32_t>(height));
    const uint64_t bit_rate = uint64_t{bits_at(bytes, header + 32, 18)} * BIT_RATE_UNIT;
    const uint64_t buffer_bits = uint64_t{bits_at(bytes, header + 51, 10)} * VBV_BUFFER_UNIT_BITS;

    EXPECT_EQ(bits_at(bytes, *sequence_extension + 4, 8), MAIN_PROFILE_AT_MAIN_LEVEL);
    EXPECT_EQ(bits_at(bytes, *sequence_extension + 12, 1), 1u) << "progressive_sequence";
    EXPECT_EQ(bits_at(bytes, *sequence_extension + 13, 2), CHROMA_420);

    const size_t picture = 8 * (pictures[0] + 4);
    EXPECT_EQ(bits_at(bytes, picture + 10, 3), INTRA_CODED);
    const uint64_t vbv_delay = bits_at(bytes, picture + 13, 16);
    const uint64_t picture_bits = 8 * (stream.size() - pictures[0]);
    EXPECT_LE(8 * stream.size(), buffer_bits);
    EXPECT_GE(bit_rate * vbv_delay, picture_bits * CLOCK_HZ) << "vbv_delay " << vbv_delay;
    EXPECT_LE(bit_rate * vbv_delay, buffer_bits * CLOCK_HZ) << "vbv_delay " << vbv_delay;

    EXPECT_EQ(bits_at(bytes, *coding_extension + 22, 2), FRAME_PICTURE);
    EXPECT_EQ(bits_at(bytes, *coding_extension + 32, 1), 1u) << "progressive_frame";
    EXPECT_EQ(start_codes(stream, SEQUENCE_END), std::vector<size_t>{stream.size() - 4});

    const Result<YCbCrPicture> decoded = DecodeLogoStream(stream.data(), stream.size());
    ASSERT_TRUE(decoded) << decoded.Error().reason;
    EXPECT_EQ(decoded->width, 720);
    EXPECT_EQ(decoded->height, height);
}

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
        return plane_psnr(decoded.frames[0].planes[0], studio_luma(picture));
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
    expect_conforming(best_stream, c.height);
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
        expect_conforming(stream, height);
        EXPECT_GE(luma_psnr(stream, logo == BOOT ? pal : ntsc, height), 25.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Rooms, BestUpdate, testing::ValuesIn(update_cases),
                         [](const testing::TestParamInfo<UpdateCase>& info) { return info.param.name; });

}  // namespace
