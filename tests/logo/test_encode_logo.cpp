// The logo encoding driver with a stand-in for the encoder's entry: the bit
// rates it asks for, when it stops, where its work files live and what it
// reports.

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <optional>

#include "encoder/encoder_state.h"
#include "logo/logo_job.h"
#include "platform/process.h"
#include "tests/support/event_interface.h"
#include "tests/support/picture_files.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/test_card.h"
#include "tests/support/test_files.h"

namespace {

namespace fs = std::filesystem;
using Events = std::vector<std::string>;

const std::string SIZE_ERROR_704 = "box: Width: 704, Height: 576\nError: bitmap size error!";

struct EncoderCall {
    std::string parameterFile;
    std::string outputFile;
    std::string inputName;
    double bitRate = 0;
    std::string workFolder;
    int waitDepth = 0;
    std::optional<std::vector<uint8_t>> ppm;  // the picture the encoder was given
};

class EncodeLogo : public testing::Test {
protected:
    EncodeLogo()
    {
        fs::create_directory(dir.file("pics"));
        fs::create_directory(dir.file("tmp"));
        environment.set("TMPDIR", dir.file("tmp").string());
        job.m_runEncoder = [this](const std::string& parameterFile, const std::string& outputFile,
                                  const std::string& inputName, double bitRate, const std::string& workFolder) {
            EncoderCall call{parameterFile, outputFile, inputName, bitRate, workFolder, ui.wait_depth, {}};
            if (fs::exists(inputName + ".ppm"))
                call.ppm = read_file_bytes(inputName + ".ppm");
            calls.push_back(call);
            const size_t attempt = calls.size() - 1;
            const size_t size = streamSizes.empty() ? 0 : streamSizes[std::min(attempt, streamSizes.size() - 1)];
            write_file_bytes(outputFile, std::vector<uint8_t>(size, 0x5A));
            return 0;
        };
    }

    std::string make_bitmap(const std::string& name, int width, int height)
    {
        write_file_bytes(dir.file("pics") / name, make_bmp24(width, height, test_card(width, height)));
        return (dir.file("pics") / name).string();
    }

    int encode(const std::string& bmp, int32_t room)
    {
        testing::internal::CaptureStdout();
        const int result = job.EncodeLogo(bmp, output(), room);
        out = testing::internal::GetCapturedStdout();
        return result;
    }

    std::string output() const { return dir.file("logo.m2v").string(); }
    std::vector<double> rates() const
    {
        std::vector<double> r;
        for (const EncoderCall& call : calls)
            r.push_back(call.bitRate);
        return r;
    }
    bool work_folders_gone() const { return fs::is_empty(dir.file("tmp")); }

    TempDir dir;
    // $TMPDIR points into the test's folder, so that every private work
    // folder made meanwhile, also by the programs run, can be checked.
    ScopedEnvironment environment;
    EventInterface ui;
    CLogoJob job{ui};
    std::vector<EncoderCall> calls;
    std::vector<size_t> streamSizes;
    std::string out;
};

TEST_F(EncodeLogo, PalPictureStartsAtTheChunksBudgetAndStepsDownTwoKiB)
{
    streamSizes = {30593, 30592};
    EXPECT_EQ(encode(make_bitmap("boot.bmp", 720, 576), 0x7800), 1);
    EXPECT_EQ(rates(), (std::vector<double>{6118400.0, 5708800.0}));
    for (const EncoderCall& call : calls) {
        EXPECT_EQ(call.parameterFile, GetProgramFolder() + "pal.par");
        EXPECT_EQ(call.outputFile, output());
        EXPECT_EQ(call.waitDepth, 1);
    }
    EXPECT_EQ(out, "width: 720, height: 576\n");
    EXPECT_EQ(ui.events, (Events{"wait", "restore"}));
    EXPECT_EQ(fs::file_size(output()), 30592u);
}

TEST_F(EncodeLogo, StreamThatFitsAtOnceIsEncodedOnce)
{
    streamSizes = {30592};
    EXPECT_EQ(encode(make_bitmap("boot.bmp", 720, 576), 0x7800), 1);
    EXPECT_EQ(rates(), std::vector<double>{6118400.0});
}

TEST_F(EncodeLogo, NtscPictureUsesItsParameterFileAndThirtyPicturesASecond)
{
    streamSizes = {40000, 30000};
    EXPECT_EQ(encode(make_bitmap("menu.bmp", 720, 480), 0x7800), 1);
    EXPECT_EQ(rates(), (std::vector<double>{7342080.0, 6850560.0}));
    EXPECT_EQ(calls[0].parameterFile, GetProgramFolder() + "ntsc.par");
    EXPECT_EQ(out, "width: 720, height: 480\n");
}

struct AttemptCase {
    const char* name;
    int32_t room;
    std::vector<double> rates;  // of a stream that never fits
};

class EncodeLogoAttempts : public EncodeLogo, public testing::WithParamInterface<AttemptCase> {};

TEST_P(EncodeLogoAttempts, StreamThatNeverFitsEndsAfterTheLastAttemptWithSuccess)
{
    streamSizes = {1u << 20};
    EXPECT_EQ(encode(make_bitmap("boot.bmp", 720, 576), GetParam().room), 1);
    EXPECT_EQ(rates(), GetParam().rates);
    EXPECT_EQ(ui.events, (Events{"wait", "restore"}));
    EXPECT_TRUE(work_folders_gone());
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
    streamSizes = {1u << 20};
    EXPECT_EQ(encode(make_bitmap("boot.bmp", 720, 576), 0x7800), 1);
    ASSERT_EQ(calls.size(), 15u);
    EXPECT_EQ(calls.front().bitRate, 6118400.0);
    for (size_t k = 1; k < calls.size(); ++k)
        EXPECT_EQ(calls[k - 1].bitRate - calls[k].bitRate, 2048.0 * 8 * 25) << k;
    EXPECT_EQ(calls.back().bitRate, 1920.0 * 8 * 25);
    EXPECT_TRUE(work_folders_gone());
}

TEST_F(EncodeLogo, LargestRoomDoesNotOverflowTheBitRate)
{
    streamSizes = {0};
    EXPECT_EQ(encode(make_bitmap("boot.bmp", 720, 576), std::numeric_limits<int32_t>::max()), 1);
    EXPECT_EQ(rates(), std::vector<double>{(2147483647.0 - 128) * 8 * 25});
}

TEST_F(EncodeLogo, WorkFilesLiveInAPrivateFolderThatIsRemovedAfterwards)
{
    const std::string bmp = make_bitmap("Boot.BMP", 720, 576);
    const std::vector<uint8_t> bitmap = read_file_bytes(bmp);
    streamSizes = {100};
    EXPECT_EQ(encode(bmp, 0x7800), 1);
    ASSERT_EQ(calls.size(), 1u);
    const fs::path work = calls[0].workFolder;
    EXPECT_EQ(work.parent_path().parent_path(), dir.file("tmp"));
    EXPECT_EQ(calls[0].inputName, calls[0].workFolder + "Boot");
    ASSERT_TRUE(calls[0].ppm.has_value());
    EXPECT_EQ(*calls[0].ppm, make_ppm_with_header("P6\n# LEAD Tech.\n720 576\n255\n", test_card(720, 576)));
    EXPECT_FALSE(fs::exists(work));
    EXPECT_TRUE(work_folders_gone());
    EXPECT_EQ(read_file_bytes(bmp), bitmap);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.file("pics")), fs::directory_iterator()), 1);
    EXPECT_EQ(job.m_strBitmapPath, bmp);
}

TEST_F(EncodeLogo, StemIsTheNameUpToItsLastDotOrTheWholeName)
{
    streamSizes = {100};
    encode(make_bitmap("my.logo.v2.bmp", 720, 576), 0x7800);
    encode(make_bitmap("bootbmp", 720, 576), 0x7800);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(fs::path(calls[0].inputName).filename(), "my.logo.v2");
    EXPECT_EQ(fs::path(calls[1].inputName).filename(), "bootbmp");
}

TEST_F(EncodeLogo, WrongSizeShowsItsBoxOnceTheCursorIsRestored)
{
    EXPECT_EQ(encode(make_bitmap("boot.bmp", 704, 576), 0x7800), 0);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(ui.events, (Events{"wait", "restore", SIZE_ERROR_704}));
    EXPECT_EQ(out, "width: 704, height: 576\n");
    EXPECT_TRUE(work_folders_gone());
    EXPECT_FALSE(fs::exists(output()));
}

TEST_F(EncodeLogo, WrongSizeIsReportedEvenWithoutRoom)
{
    EXPECT_EQ(encode(make_bitmap("boot.bmp", 704, 576), 100), 0);
    EXPECT_EQ(ui.events, (Events{"wait", "restore", SIZE_ERROR_704}));
}

TEST_F(EncodeLogo, UnreadableBitmapShowsTheSizeBoxWithNoSize)
{
    const std::string missing = dir.file("pics/none.bmp").string();
    EXPECT_EQ(encode(missing, 0x7800), 0);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(out, "Error: open file " + missing + " failed!\n");
    EXPECT_EQ(ui.events, (Events{"wait", "restore", "box: Width: 0, Height: 0\nError: bitmap size error!"}));
}

struct Unconvertible {
    const char* name;
    std::vector<uint8_t> bitmap;
    const char* out;
};

class EncodeLogoUnconvertible : public EncodeLogo, public testing::WithParamInterface<Unconvertible> {};

TEST_P(EncodeLogoUnconvertible, EndsWithoutTheEncoderAndWithoutABox)
{
    write_file_bytes(dir.file("pics/boot.bmp"), GetParam().bitmap);
    EXPECT_EQ(encode(dir.file("pics/boot.bmp").string(), 0x7800), 0);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(out, GetParam().out);
    EXPECT_EQ(ui.events, (Events{"wait", "restore"}));
    EXPECT_TRUE(work_folders_gone());
}

std::vector<uint8_t> compressed_bitmap()
{
    std::vector<uint8_t> bytes = make_bmp24(720, 576, flat_picture(720, 576, {1, 2, 3}));
    bytes[28] = 8;
    bytes[30] = 1;  // RLE8
    return bytes;
}

std::vector<uint8_t> truncated_bitmap()
{
    std::vector<uint8_t> bytes = make_bmp24(720, 576, flat_picture(720, 576, {1, 2, 3}));
    bytes.pop_back();
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Bitmaps, EncodeLogoUnconvertible,
    testing::Values(Unconvertible{"compressed", compressed_bitmap(),
                                  "width: 720, height: 576\nError: RLE8-compressed bitmaps are not supported!\n"},
                    Unconvertible{"truncated", truncated_bitmap(),
                                  "width: 720, height: 576\nError: bitmap file is truncated!\n"}),
    [](const testing::TestParamInfo<Unconvertible>& info) { return std::string(info.param.name); });

TEST_F(EncodeLogo, FatalEncoderErrorPassesThroughWithEverythingCleanedUp)
{
    job.m_runEncoder = [](const std::string&, const std::string&, const std::string& inputName, double,
                          const std::string&) -> int {
        write_file_bytes(inputName.substr(0, inputName.rfind('/') + 1) + "stat.out", std::string("x"));
        throw EncoderFatal("Couldn't open parameter file pal.par");
    };
    testing::internal::CaptureStdout();
    EXPECT_THROW(job.EncodeLogo(make_bitmap("boot.bmp", 720, 576), output(), 0x7800), EncoderFatal);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(ui.events, (Events{"wait", "restore"}));
    EXPECT_TRUE(work_folders_gone());
}

}  // namespace
