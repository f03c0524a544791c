#include "app/logo_app.h"

#include <gtest/gtest.h>

#include <sstream>

#include "platform/process.h"
#include "tests/support/firmware_files.h"
#include "tests/support/test_files.h"

namespace {

struct EncoderCall {
    std::string bmp;
    std::string output;
    int32_t room;
    bool operator==(const EncoderCall&) const = default;
};

// Runs the application on the command line "PROGRAM WORDS" in-process.
class LogoApp : public testing::Test {
protected:
    int run(const std::string& words, LogoEncoder encoder = {})
    {
        CLogoApp app("/opt/insignio/insignio " + words, out, err, std::move(encoder));
        return app.InitInstance();
    }
    LogoEncoder recording_encoder(int result)
    {
        return [this, result](const std::string& bmp, const std::string& output, int32_t room) {
            calls.push_back({bmp, output, room});
            return result;
        };
    }

    std::ostringstream out;
    std::ostringstream err;
    std::vector<EncoderCall> calls;
};

TEST_F(LogoApp, HelpAsTheOnlyWordPrintsTheUsage)
{
    EXPECT_EQ(run("--help"), 0);
    EXPECT_EQ(out.str(), UsageText());
    EXPECT_EQ(err.str(), "");
    for (const char* part : {"-t", "-db", "-c", "program's folder", "Exit codes", "  2  "})
        EXPECT_NE(UsageText().find(part), std::string::npos) << part;
}

TEST_F(LogoApp, HelpAmongOtherWordsIsJustAWord)
{
    EXPECT_EQ(run("--help x"), 2);
    EXPECT_EQ(out.str(), "");
    EXPECT_NE(err.str().find(UsageText()), std::string::npos);
}

TEST_F(LogoApp, NoImageNamedEndsWithTheUsageAndCodeTwo)
{
    EXPECT_EQ(run(""), 2);
    EXPECT_EQ(run("-m"), 2);
    EXPECT_EQ(out.str(), "");
    EXPECT_NE(err.str().find(UsageText()), std::string::npos);
}

TEST_F(LogoApp, ConvertOnlyEncodesEachBitmapBesideItself)
{
    const std::string folder = GetProgramFolder();
    EXPECT_EQ(run("-c /pics/Boot.BMP logos/menu.bmp x.txt", recording_encoder(1)), 0);
    EXPECT_EQ(calls, (std::vector<EncoderCall>{{"/pics/Boot.BMP", "/pics/Boot.m2v", 0x7800},
                                               {folder + "logos/menu.bmp", folder + "logos/menu.m2v", 0x7800}}));
    EXPECT_EQ(out.str(), "convert/pics/Boot.BMP\xC3\xCE\xD2\xCE\xC2\xCE!!\n"
                         "convert" + folder + "logos/menu.bmp\xC3\xCE\xD2\xCE\xC2\xCE!!\n"
                         "x.txt not bmp file\n");
    EXPECT_EQ(err.str(), "");
}

TEST_F(LogoApp, ConvertOnlyWithBothRulesEncodesTheSameBitmapTwice)
{
    EXPECT_EQ(run("-c -t /p/a.bmp", recording_encoder(1)), 0);
    EXPECT_EQ(calls, (std::vector<EncoderCall>{{"/p/a.bmp", "/p/a.m2v", 0x7800}, {"/p/a.bmp", "/p/a.m2v", 0x7800}}));
    EXPECT_EQ(out.str(), "convert/p/a.bmp\xC3\xCE\xD2\xCE\xC2\xCE!!\n"
                         "convert/p/a.bmp\xC3\xCE\xD2\xCE\xC2\xCE!!\n");
}

TEST_F(LogoApp, ConvertOnlyStopsAtABitmapThatWasNotEncoded)
{
    EXPECT_EQ(run("-c /p/a.bmp /p/b.bmp", recording_encoder(0)), 1);
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(err.str(), "Convert boot logo fail\n");
}

TEST_F(LogoApp, ConvertOnlyWithoutAnEncoderReportsTheLogo)
{
    EXPECT_EQ(run("-c x.txt /p/b.bmp"), 1);
    EXPECT_EQ(out.str(), "x.txt not bmp file\n");
    EXPECT_EQ(err.str(), "Convert menu logo fail\n");
}

TEST_F(LogoApp, BatchUpdateReadsTheVersionAndKeepsIt)
{
    TempDir dir;
    write_file_bytes(dir.file("fw.abs"), make_image(standard_chunks(), "V7.1"));
    write_file_bytes(dir.file("lang.txt"), std::string("hello"));
    const std::vector<uint8_t> expected = [] {
        std::vector<TestChunk> chunks = standard_chunks();
        chunks[6].payload = {'h', 'e', 'l', 'l', 'o'};
        return make_image(chunks, "V7.1");
    }();
    EXPECT_EQ(run(dir.file("fw.abs").string() + " -d " + dir.file("lang.txt").string()), 0);
    EXPECT_EQ(err.str(), "");
    EXPECT_EQ(read_file_bytes(dir.file("fw.abs")), expected);
}

TEST_F(LogoApp, BatchUpdateThatStopsEndsWithCodeOne)
{
    TempDir dir;
    write_file_bytes(dir.file("fw.abs"), std::string("not an image"));
    EXPECT_EQ(run(dir.file("fw.abs").string()), 1);
    EXPECT_EQ(err.str(), "can't recognize binary file\n");
}

}  // namespace
