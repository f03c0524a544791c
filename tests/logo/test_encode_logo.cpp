// The logo encoding driver: with a stand-in for each attempt, the bit rates
// it asks for, when it stops, what it reports and that it writes nothing;
// with the real encoder, that its chosen stream is byte for byte what the
// file-based loop of run_encoder chooses, attempt by attempt.

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <optional>
#include <string_view>

#include "logo/logo_picture.h"
#include "logo/logo_job.h"
#include "platform/install_layout.h"
#include "platform/process.h"
#include "tests/support/encoder_runs.h"
#include "tests/support/event_interface.h"
#include "tests/support/picture_files.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/stream_check.h"
#include "tests/support/test_card.h"
#include "tests/support/test_files.h"

namespace {

namespace fs = std::filesystem;
using Events = std::vector<std::string>;
using Bytes = std::vector<uint8_t>;

// The 704 x 576 mistake shows up in two texts, the box recorded as an event and the reason carried
// in the Failure, so the tests compare each on its own.
const std::string SIZE_ERROR_704 = "box: Width: 704, Height: 576\nError: bitmap size error!";
const std::string NOT_A_LOGO_SIZE_704 = "704 x 576 is not a logo's size (720 x 576 or 720 x 480; --fit takes other sizes)";

// What one attempt was asked to do, copied out at call time so that it can be checked after
// EncodeLogo has returned.
struct EncoderCall {
    std::string parameterFile;
    double bitRate = 0;
    int waitDepth = 0;
    Bytes picture;  // the RGB samples the encoder was given
};

class EncodeLogo : public testing::Test {
protected:
    EncodeLogo()
    {
        // These two folders are the whole content of dir, which is what nothing_written() counts
        // on; a further entry made directly in dir makes it fail.
        fs::create_directory(dir.file("pics"));
        fs::create_directory(dir.file("tmp"));
        environment.set("TMPDIR", dir.file("tmp").string());
        job.m_encodeAttempt = [this](const LogoAttempt& attempt) {
            // The wait depth is noted during the attempt, since by the time EncodeLogo returns the
            // cursor is restored and nothing would show that it had been set.
            calls.push_back(EncoderCall{attempt.parameterFile, attempt.bitRate, ui.wait_depth,
                                        Bytes(attempt.picture.rgb.begin(), attempt.picture.rgb.end())});
            // Checked while the attempt runs, because a work folder that was removed again before
            // the return would escape nothing_written().
            EXPECT_TRUE(fs::is_empty(dir.file("tmp")));
            const size_t k = calls.size() - 1;
            // Call k gets the k-th size and later calls repeat the last one, so a single entry
            // describes a stream that stays the same size at every rate. With no entries the
            // stream is empty.
            const size_t size = streamSizes.empty() ? 0 : streamSizes[std::min(k, streamSizes.size() - 1)];
            // Each byte holds the number of the attempt, counted from 0, so a returned stream
            // tells which attempt it came from.
            return Bytes(size, static_cast<uint8_t>(k));
        };
    }

    std::string make_bitmap(const std::string& name, int width, int height)
    {
        write_file_bytes(dir.file("pics") / name, make_bmp24(width, height, test_card(width, height)));
        return (dir.file("pics") / name).string();
    }

    // Captures standard output around the call. Each call replaces out, so after several calls it
    // holds the text of the last one.
    Result<EncodedLogo> encode(const std::string& bmp, int32_t room)
    {
        testing::internal::CaptureStdout();
        Result<EncodedLogo> result = job.EncodeLogo(bmp, room);
        out = testing::internal::GetCapturedStdout();
        return result;
    }

    // The requested bit rates in call order, ready to compare with a list; their number is also
    // the number of attempts.
    std::vector<double> rates() const
    {
        std::vector<double> r;
        for (const EncoderCall& call : calls)
            r.push_back(call.bitRate);
        return r;
    }
    bool nothing_written() const
    {
        // Two things must hold: the folder $TMPDIR names is empty, and dir still has just its two
        // entries, pics and tmp. Files added inside pics are not noticed here.
        return fs::is_empty(dir.file("tmp")) &&
               std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()) == 2;
    }

    // Declared ahead of the other members, so it exists before the constructor points $TMPDIR into
    // it and is destroyed after the environment object.
    TempDir dir;
    // $TMPDIR points into the test's folder, so that any work folder made
    // meanwhile would show.
    ScopedEnvironment environment;
    // Must stay ahead of job, which is constructed with it.
    EventInterface ui;
    CLogoJob job{ui};
    std::vector<EncoderCall> calls;
    std::vector<size_t> streamSizes;
    std::string out;
};

TEST_F(EncodeLogo, PalPictureStartsAtTheChunksBudgetAndStepsDownTwoKiB)
{
    // The budget is 0x7800 - 128 = 30592 bytes. The first stream is one byte over and is refused,
    // the second fills the budget exactly and is taken, so the limit itself counts as fitting.
    streamSizes = {30593, 30592};
    const std::string bmp = make_bitmap("boot.bmp", 720, 576);
    const Result<EncodedLogo> logo = encode(bmp, 0x7800);
    ASSERT_TRUE(logo) << logo.Error().Describe();
    // 30592 x 8 x 25 = 6118400, then (30592 - 2048) x 8 x 25 = 5708800.
    EXPECT_EQ(rates(), (std::vector<double>{6118400.0, 5708800.0}));
    for (const EncoderCall& call : calls) {
        EXPECT_EQ(call.parameterFile, FindParameterFile("pal.par"));
        EXPECT_EQ(call.waitDepth, 1);
    }
    EXPECT_EQ(out, "width: 720, height: 576\n");
    EXPECT_EQ(ui.events, (Events{"wait", "restore"}));
    // The bytes of value 1 show that the second attempt's stream was returned, not the first's.
    EXPECT_EQ(logo->stream, Bytes(30592, 1));
    EXPECT_EQ(logo->nAttempts, 2);
    EXPECT_EQ(job.m_strBitmapPath, bmp);
}

TEST_F(EncodeLogo, StreamThatFitsAtOnceIsEncodedOnce)
{
    streamSizes = {30592};
    const Result<EncodedLogo> logo = encode(make_bitmap("boot.bmp", 720, 576), 0x7800);
    ASSERT_TRUE(logo);
    EXPECT_EQ(rates(), std::vector<double>{6118400.0});
    EXPECT_EQ(logo->nAttempts, 1);
}

TEST_F(EncodeLogo, NtscPictureUsesItsParameterFileAndThirtyPicturesASecond)
{
    streamSizes = {40000, 30000};
    ASSERT_TRUE(encode(make_bitmap("menu.bmp", 720, 480), 0x7800));
    // The same byte budgets as for PAL at 30 pictures a second: 30592 x 8 x 30 = 7342080, then
    // 28544 x 8 x 30 = 6850560.
    EXPECT_EQ(rates(), (std::vector<double>{7342080.0, 6850560.0}));
    EXPECT_EQ(calls[0].parameterFile, FindParameterFile("ntsc.par"));
    EXPECT_EQ(out, "width: 720, height: 480\n");
}

// The encoder is given the picture's samples as read, line after line from
// the top, and nothing is written to the disk for it.
TEST_F(EncodeLogo, PictureGoesToTheEncoderInMemory)
{
    const std::string bmp = make_bitmap("Boot.BMP", 720, 576);
    const Bytes bitmap = read_file_bytes(bmp);
    streamSizes = {100};
    const Result<EncodedLogo> logo = encode(bmp, 0x7800);
    ASSERT_TRUE(logo);
    ASSERT_EQ(calls.size(), 1u);
    const Bytes ppm = make_ppm(720, 576, test_card(720, 576));
    // The samples are the last width x height x 3 bytes of the PPM, so counting back from the end
    // skips its header whatever its length.
    const Bytes samples(ppm.end() - 720 * 576 * 3, ppm.end());
    EXPECT_EQ(calls[0].picture, samples);
    EXPECT_EQ(logo->source.rgb, samples);
    EXPECT_EQ(logo->source.width, 720);
    EXPECT_TRUE(nothing_written());
    EXPECT_EQ(read_file_bytes(bmp), bitmap);
    // The bitmap is still alone in its folder, so no converted copy was left beside it, a place
    // nothing_written() does not look at.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.file("pics")), fs::directory_iterator()), 1);
}

// A room and the rates it must lead to. An empty list means that no attempt is made.
struct AttemptCase {
    const char* name;
    int32_t room;
    std::vector<double> rates;  // of a stream that never fits
};

class EncodeLogoAttempts : public EncodeLogo, public testing::WithParamInterface<AttemptCase> {};

// The last stream is kept even though it does not fit; without room for an
// attempt the stream is empty.
TEST_P(EncodeLogoAttempts, StreamThatNeverFitsEndsAfterTheLastAttemptWithSuccess)
{
    // One MiB is far above the budgets of these cases, so the loop ends because the target runs
    // out and not because a stream fits.
    streamSizes = {1u << 20};
    const Result<EncodedLogo> logo = encode(make_bitmap("boot.bmp", 720, 576), GetParam().room);
    ASSERT_TRUE(logo);
    EXPECT_EQ(rates(), GetParam().rates);
    EXPECT_EQ(logo->nAttempts, static_cast<int>(GetParam().rates.size()));
    EXPECT_EQ(logo->stream.size(), GetParam().rates.empty() ? 0u : 1u << 20);
    // The cursor is set and restored even when the room allows no attempt.
    EXPECT_EQ(ui.events, (Events{"wait", "restore"}));
    EXPECT_TRUE(nothing_written());
}

// A PAL picture's byte of budget is 8 x 25 = 200 bit/s.
INSTANTIATE_TEST_SUITE_P(
    Rooms, EncodeLogoAttempts,
    testing::Values(AttemptCase{"roomOfTheHeaderOnly", 128, {}},
                    AttemptCase{"roomSmallerThanTheHeader", 0, {}},
                    AttemptCase{"mostNegativeRoom", std::numeric_limits<int32_t>::min(), {}},
                    AttemptCase{"oneByteOfBudget", 129, {200.0}},
                    AttemptCase{"budgetOfOneStep", 128 + 2048, {409600.0}},
                    AttemptCase{"budgetJustOverOneStep", 128 + 2049, {409800.0, 200.0}}),
    [](const testing::TestParamInfo<AttemptCase>& info) { return std::string(info.param.name); });

TEST_F(EncodeLogo, ConvertOnlyRoomTakesFifteenAttemptsTheLastAimingAt1920Bytes)
{
    // From 30592 bytes, fourteen steps of 2048 lead down to 1920, the fifteenth target; one more
    // step would be below zero.
    streamSizes = {1u << 20};
    ASSERT_TRUE(encode(make_bitmap("boot.bmp", 720, 576), 0x7800));
    ASSERT_EQ(calls.size(), 15u);
    EXPECT_EQ(calls.front().bitRate, 6118400.0);
    for (size_t k = 1; k < calls.size(); ++k)
        EXPECT_EQ(calls[k - 1].bitRate - calls[k].bitRate, 2048.0 * 8 * 25) << k;
    EXPECT_EQ(calls.back().bitRate, 1920.0 * 8 * 25);
}

TEST_F(EncodeLogo, LargestRoomDoesNotOverflowTheBitRate)
{
    // An empty stream fits any budget, so the loop ends after the first attempt and leaves one
    // rate to check.
    streamSizes = {0};
    ASSERT_TRUE(encode(make_bitmap("boot.bmp", 720, 576), std::numeric_limits<int32_t>::max()));
    // The product is about 4.29e11, far beyond 32 bits, yet a double holds it exactly, so
    // comparing for equality is sound.
    EXPECT_EQ(rates(), std::vector<double>{(2147483647.0 - 128) * 8 * 25});
}

TEST_F(EncodeLogo, WrongSizeShowsItsBoxOnceTheCursorIsRestored)
{
    const std::string bmp = make_bitmap("boot.bmp", 704, 576);
    const Result<EncodedLogo> logo = encode(bmp, 0x7800);
    ASSERT_FALSE(logo);
    EXPECT_EQ(logo.Error().path, bmp);
    EXPECT_EQ(logo.Error().reason, NOT_A_LOGO_SIZE_704);
    EXPECT_TRUE(calls.empty());
    // The order matters: the box comes after the restore, so the user does not meet it under a
    // wait cursor.
    EXPECT_EQ(ui.events, (Events{"wait", "restore", SIZE_ERROR_704}));
    EXPECT_EQ(out, "width: 704, height: 576\n");
    EXPECT_TRUE(nothing_written());
}

TEST_F(EncodeLogo, WrongSizeIsReportedEvenWithoutRoom)
{
    // A room of 100 leaves a budget of -28 and would allow no attempt, so the size has to be
    // checked before the budget is looked at.
    EXPECT_FALSE(encode(make_bitmap("boot.bmp", 704, 576), 100));
    EXPECT_EQ(ui.events, (Events{"wait", "restore", SIZE_ERROR_704}));
}

// A picture without a size gets the size box with 0 x 0; the Failure gives
// the system's or the reader's reason.
TEST_F(EncodeLogo, UnreadablePictureShowsTheSizeBoxWithNoSizeAndTheReason)
{
    fs::create_directory(dir.file("pics/folder.bmp"));
    write_file_bytes(dir.file("pics/text.bmp"), std::string("just some words, no picture at all"));
    const struct {
        std::string path;
        std::string reason;
    } cases[] = {
        {dir.file("pics/none.bmp").string(), "No such file or directory"},
        {dir.file("pics/folder.bmp").string(), "Is a directory"},
        {dir.file("pics/text.bmp").string(), "not a picture in a format the program reads"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // The interface is shared by all three cases, so events of the case before would otherwise
        // add up.
        ui.events.clear();
        const Result<EncodedLogo> logo = encode(c.path, 0x7800);
        ASSERT_FALSE(logo);
        EXPECT_EQ(logo.Error().path, c.path);
        // Only the beginning is compared, which lets a reason carry further detail after it.
        EXPECT_TRUE(logo.Error().reason.starts_with(c.reason)) << logo.Error().reason;
        EXPECT_EQ(ui.events, (Events{"wait", "restore", "box: Width: 0, Height: 0\nError: bitmap size error!"}));
    }
    EXPECT_TRUE(calls.empty());
    // The first case runs again because out was overwritten by the later ones; this brings back
    // the text printed for the missing file.
    EXPECT_EQ(encode(cases[0].path, 0x7800).Error().reason, "No such file or directory");
    EXPECT_EQ(out, "Error: open file " + cases[0].path + " failed!\n");
}

// A bitmap of a valid logo size that still cannot be converted, with the text expected on standard
// output and the reason expected in the Failure.
struct Unconvertible {
    const char* name;
    Bytes bitmap;
    const char* out;
    const char* reason;
};

class EncodeLogoUnconvertible : public EncodeLogo, public testing::WithParamInterface<Unconvertible> {};

// The size line is printed before the error, so the header was accepted. As the size is right, the
// size box must stay away and the error goes to standard output and the Failure.
TEST_P(EncodeLogoUnconvertible, EndsWithoutTheEncoderAndWithoutABox)
{
    write_file_bytes(dir.file("pics/boot.bmp"), GetParam().bitmap);
    const Result<EncodedLogo> logo = encode(dir.file("pics/boot.bmp").string(), 0x7800);
    ASSERT_FALSE(logo);
    EXPECT_EQ(logo.Error().Describe(), dir.file("pics/boot.bmp").string() + ": " + GetParam().reason);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(out, GetParam().out);
    EXPECT_EQ(ui.events, (Events{"wait", "restore"}));
    EXPECT_TRUE(nothing_written());
}

Bytes compressed_bitmap()
{
    Bytes bytes = make_bmp24(720, 576, flat_picture(720, 576, {1, 2, 3}));
    // Byte 30 is the low byte of the header's compression field: 14 bytes of file header, then 16
    // bytes into the info header.
    bytes[30] = 4;  // JPEG inside
    return bytes;
}

Bytes truncated_bitmap()
{
    Bytes bytes = make_bmp24(720, 576, flat_picture(720, 576, {1, 2, 3}));
    // One missing byte is the smallest possible truncation. The header is untouched and still
    // promises the full 720 x 576.
    bytes.pop_back();
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Bitmaps, EncodeLogoUnconvertible,
    testing::Values(Unconvertible{"compressed", compressed_bitmap(),
                                  "width: 720, height: 576\nError: JPEG-compressed bitmaps are not supported!\n",
                                  "JPEG-compressed bitmaps are not supported"},
                    Unconvertible{"truncated", truncated_bitmap(),
                                  "width: 720, height: 576\nError: bitmap file is truncated!\n",
                                  "bitmap file is truncated"}),
    [](const testing::TestParamInfo<Unconvertible>& info) { return std::string(info.param.name); });

TEST_F(EncodeLogo, EncoderFailureComesBackAsTheEncodersWithTheCursorRestoredAndNoBox)
{
    job.m_encodeAttempt = [](const LogoAttempt&) -> Result<Bytes> {
        return Failure{"", "Couldn't open parameter file pal.par"};
    };
    testing::internal::CaptureStdout();
    // Called directly and not through encode(), whose return type is Result<EncodedLogo>;
    // EncoderFailed() is asked of the LogoEncoding itself.
    const LogoEncoding logo = job.EncodeLogo(make_bitmap("boot.bmp", 720, 576), 0x7800);
    testing::internal::GetCapturedStdout();
    ASSERT_FALSE(logo);
    EXPECT_TRUE(logo.EncoderFailed());
    EXPECT_EQ(logo.Error().reason, "Couldn't open parameter file pal.par");
    EXPECT_EQ(ui.events, (Events{"wait", "restore"}));
    EXPECT_TRUE(nothing_written());
}

// ---- The real encoder against the file-based loop ----

// A photograph-like picture: the test card under pseudo-random texture of
// the given strength, so that it takes several attempts to fit.
std::vector<Rgb> textured_card(int width, int height, int strength)
{
    std::vector<Rgb> pixels = test_card(width, height);
    // The fixed seed gives the same picture on every run, which the exact attempt counts of the
    // session cases depend on.
    uint32_t seed = 12345;
    for (Rgb& p : pixels) {
        for (uint8_t* c : {&p.r, &p.g, &p.b}) {
            seed = seed * 1664525u + 1013904223u;
            // The top byte of the seed is folded into -strength to +strength. With strength 120, a
            // byte of 200 gives 200 % 241 - 120 = 80, and 250 gives 9 - 120 = -111.
            const int noise = static_cast<int>(seed >> 24) % (2 * strength + 1) - strength;
            *c = static_cast<uint8_t>(std::clamp(*c + noise, 0, 255));
        }
    }
    return pixels;
}

// What the file-based loop ended with: the last stream written, the number of runs and the
// encoder's reconstruction of the picture.
struct FileLoopResult {
    Bytes stream;
    int attempts = 0;
    PlanarFrame reconstruction;
};

// The loop as it ran before the encoder session: the picture as a PPM file
// in a work folder, run_encoder once per attempt writing the stream file,
// its size taken from the disk.
FileLoopResult run_file_loop(const std::string& bmp, const fs::path& work, const std::string& parameterFile,
                             int64_t frameRate, int64_t budget, const PictureLayout& layout)
{
    // The name goes to the encoder without its extension, while the picture is written under the
    // same name with .ppm added.
    const std::string inputName = (work / "logo").string();
    LogoPictureReport report;
    const Result<RgbPicture> picture = ReadLogoPicture(*ReadLogoFile(bmp), {}, report);
    if (picture)
        write_file_bytes(inputName + ".ppm", ppm_file_of(*picture));
    FileLoopResult result;
    const std::string output = (work / "out.m2v").string();
    // Computed in 64 bits. Each run writes the same output file, so what remains after the loop is
    // the last attempt, whether it fits or not.
    for (int64_t target = budget; target > 0; target -= 2048) {
        run_encoder(parameterFile, output, inputName, static_cast<double>(target * 8 * frameRate),
                    work.string() + "/");
        ++result.attempts;
        // The size is held against the whole budget and not the lowered target: a smaller target
        // only asks for fewer bits, the room stays the same.
        if (static_cast<int64_t>(fs::file_size(output)) <= budget)
            break;
    }
    result.stream = read_file_bytes(output);
    result.reconstruction = read_reconstruction(work / "q0", layout);
    return result;
}

struct SessionCase {
    const char* name;
    int width;
    int height;
    int strength;  // of the texture; 0 for the plain test card
    int32_t room;
    int attempts;  // the file loop's, so that each case exercises what its name says
    bool fits;
};

class EncodeLogoInMemory : public testing::TestWithParam<SessionCase> {};

// Keeps the encoder's text instead of writing it to standard error.
class EncoderTextInterface : public EventInterface {
public:
    void ShowEncoderText(std::string_view text) override { encoderText += text; }
    std::string encoderText;
};

TEST_P(EncodeLogoInMemory, ChoosesTheStreamTheFileLoopChoseByteForByte)
{
    const SessionCase& c = GetParam();
    TempDir dir;
    const std::string bmp = dir.file("logo.bmp").string();
    const std::vector<Rgb> pixels = c.strength ? textured_card(c.width, c.height, c.strength) : test_card(c.width, c.height);
    write_file_bytes(bmp, make_bmp24(c.width, c.height, pixels));
    const bool pal = c.height == 576;
    const PictureLayout layout{c.width, c.height, 1};
    fs::create_directory(dir.file("work"));
    testing::internal::CaptureStderr();
    // Passes the budget the job has to work out for itself, the room less 128 bytes.
    const FileLoopResult expected = run_file_loop(bmp, dir.file("work"), FindParameterFile(pal ? "pal.par" : "ntsc.par"),
                                                  pal ? 25 : 30, c.room - 128, layout);
    const std::string fileLoopText = testing::internal::GetCapturedStderr();
    // If the reference loop takes another number of attempts, the case no longer exercises what
    // its name says, so the test stops here.
    ASSERT_EQ(expected.attempts, c.attempts);

    EncoderTextInterface ui;
    CLogoJob job(ui);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // The reconstruction is asked for explicitly so that its planes can be compared with the file
    // loop's below.
    const Result<EncodedLogo> logo = job.EncodeLogo(bmp, c.room, LogoReconstruction::Make);
    const std::string stderrText = testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(logo) << logo.Error().Describe();
    // The encoder's text reaches the user through the job's user interface
    // only, as much of it as the file loop wrote on standard error.
    EXPECT_EQ(stderrText, "");
    // Without this, two empty texts would compare equal and prove nothing.
    ASSERT_NE(fileLoopText, "");
    EXPECT_EQ(ui.encoderText, fileLoopText);
    EXPECT_EQ(logo->nAttempts, expected.attempts);
    EXPECT_EQ(logo->stream, expected.stream);
    // Tells a stream that was chosen because it fits from one kept because the attempts ran out.
    EXPECT_EQ(logo->stream.size() <= static_cast<size_t>(c.room - 128), c.fits);
    const YCbCrPicture& recon = logo->reconstruction;
    ASSERT_EQ(recon.width, c.width);
    ASSERT_EQ(recon.height, c.height);
    EXPECT_EQ(recon.y, expected.reconstruction.planes[0]);
    EXPECT_EQ(recon.cb, expected.reconstruction.planes[1]);
    EXPECT_EQ(recon.cr, expected.reconstruction.planes[2]);

    write_file_bytes(dir.file("chosen.m2v"), logo->stream);
    // A separate decoder must accept the stream without error and find exactly one picture in it,
    // which equality with the file loop alone would not show.
    const DecodeResult decoded = decode_with_ffmpeg(dir.file("chosen.m2v"), layout);
    EXPECT_EQ(decoded.exit_code, 0) << decoded.errors;
    EXPECT_EQ(decoded.frames.size(), 1u);
}

// With room 0x7800 the fourteenth target is 30592 - 13 x 2048 = 3968 bytes, one step before the
// last possible one. Room 0x2000 leaves 8064 bytes, so the targets are 8064, 6016, 3968 and 1920,
// and the fourth stream is kept although it is too large.
INSTANTIATE_TEST_SUITE_P(
    Pictures, EncodeLogoInMemory,
    testing::Values(SessionCase{"palCardInALargeRoom", 720, 576, 0, 0x30000, 1, true},
                    SessionCase{"palCardTakesFourteenAttempts", 720, 576, 0, 0x7800, 14, true},
                    SessionCase{"noisyNtscNeverFitsAndKeepsTheLast", 720, 480, 120, 0x2000, 4, false}),
    [](const testing::TestParamInfo<SessionCase>& info) { return std::string(info.param.name); });

}  // namespace
