/*
 * Runs the whole application in-process on files in a temporary folder, with a replaceable
 * function in place of the encoder. Each test then checks the exit code, the two output streams
 * and, where they matter, the encoder's calls and the files left on disk. Code 0 means the work
 * was done, 1 that something was not converted or written, and 2 a usage error or a start with
 * neither an image nor a display.
 */
#include "app/logo_app.h"

#include <gtest/gtest.h>

#include "app/version.h"

#include <sstream>

#include "platform/process.h"
#include "tests/support/firmware_files.h"
#include "tests/support/picture_files.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/test_files.h"

namespace {

// Runs the application on the command line "PROGRAM WORDS" in-process, with
// a stand-in for the encoder's entry that writes a small stream. The bitmap
// converter's lines on the process's standard output go to converter_out.
class LogoApp : public testing::Test {
protected:
    // LC_ALL outranks the other two variables, so the character set is UTF-8 whatever the locale
    // of the shell; the expected output contains Cyrillic text.
    LogoApp() { environment.unset("LANG").unset("LC_CTYPE").set("LC_ALL", "C.UTF-8"); }

    // The texts in out and err add up over several runs in one test, so a test that runs twice
    // clears them itself; converter_out is replaced at each run.
    int run(const std::vector<std::string>& words)
    {
        std::vector<std::string> arguments{"/opt/insignio/insignio"};
        arguments.insert(arguments.end(), words.begin(), words.end());
        // The encoder is handed over here, at each run, so a test can assign another one to the
        // member beforehand.
        CLogoApp app(arguments, out, err, encoder);
        // The converter's lines go to the process's real standard output and not to out, so they
        // have to be caught separately, around the call alone.
        testing::internal::CaptureStdout();
        const int code = app.InitInstance();
        converter_out = testing::internal::GetCapturedStdout();
        return code;
    }
    std::string make_bitmap(const std::string& name, int width, int height)
    {
        write_file_bytes(dir.file(name), make_bmp24(width, height, flat_picture(width, height, {9, 99, 199})));
        return dir.file(name).string();
    }

    ScopedEnvironment environment;
    TempDir dir;
    std::ostringstream out;
    std::ostringstream err;
    std::string converter_out;
    // The height of the picture of each encoder run.
    std::vector<int> calls;
    // Notes the picture's height, which shows both how often and in what order pictures were
    // encoded. The 100 bytes returned are recognised later by the size of the stream file.
    LogoAttemptEntry encoder = [this](const LogoAttempt& attempt) {
        calls.push_back(attempt.picture.height);
        return std::vector<uint8_t>(100, 'x');
    };
};

const std::string DONE = "ГОТОВО!!\n";

TEST_F(LogoApp, HelpAndVersionGoToStandardOutput)
{
    for (const char* help : {"-h", "--help", "-H"}) {
        // Without this the second and third rounds would compare the usage repeated two and three
        // times.
        out.str("");
        EXPECT_EQ(run({help}), 0);
        EXPECT_EQ(out.str(), UsageText());
    }
    out.str("");
    EXPECT_EQ(run({"--version"}), 0);
    EXPECT_EQ(out.str(), std::string(VERSION_LINE) + "\n");
    EXPECT_EQ(err.str(), "");
}

TEST_F(LogoApp, UsageErrorIsOneLineThenAHintAndCodeTwo)
{
    const std::string image = dir.file("fw.abs").string();
    // The image and the bitmap are both well formed, which leaves "-x" as the only fault. The
    // checks below show that it stops the run before any conversion or write.
    const std::vector<uint8_t> bytes = make_image(standard_chunks(), "V7.1");
    write_file_bytes(image, bytes);
    EXPECT_EQ(run({image, "-t", make_bitmap("a.bmp", 720, 576), "-x"}), 2);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(err.str(), "insignio: unknown option -x\nTry 'insignio --help' for more information.\n");
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(converter_out, "");
    EXPECT_EQ(read_file_bytes(image), bytes);
    EXPECT_FALSE(std::filesystem::exists(dir.file("a.m2v")));
}

TEST_F(LogoApp, NoImageNamedEndsWithTheUsageAndCodeTwo)
{
    ScopedEnvironment display;
    // With a display set, a start without an image would go to the dialog window instead of the
    // usage.
    display.without_display();
    EXPECT_EQ(run({}), 2);
    EXPECT_EQ(out.str(), "");
    EXPECT_NE(err.str().find(UsageText()), std::string::npos);
}

TEST_F(LogoApp, ConvertOnlyEncodesEachBitmapBesideItself)
{
    const std::string folder = GetWorkingFolder();
    const std::string relative = std::filesystem::relative(dir.path(), std::filesystem::canonical(folder)).string();
    const std::string boot = make_bitmap("Boot.BMP", 720, 576);
    make_bitmap("menu.bmp", 720, 480);
    EXPECT_EQ(run({"-c", boot, relative + "/menu.bmp"}), 0);
    // The path shown is the working folder followed by the words as typed, so any ".." in the
    // relative part stays in it.
    const std::string menu = folder + relative + "/menu.bmp";
    EXPECT_EQ(calls, (std::vector<int>{576, 480}));
    EXPECT_EQ(read_file_bytes(dir.file("Boot.m2v")).size(), 100u);
    EXPECT_EQ(out.str(), "convert" + boot + DONE + "convert" + menu + DONE);
    EXPECT_EQ(converter_out, "width: 720, height: 576\nwidth: 720, height: 480\n");
    EXPECT_EQ(err.str(), "");
    EXPECT_EQ(read_file_bytes(dir.file("menu.m2v")).size(), 100u);
}

// The fourth and later pictures are not logos of the boot, menu or radio kind.
TEST_F(LogoApp, ConvertOnlyConvertsEveryPictureInOrder)
{
    std::vector<std::string> words{"-c"};
    for (const char* name : {"a.bmp", "b.bmp", "c.bmp", "d.bmp"})
        words.push_back(make_bitmap(name, 720, 576));
    // A height of 500 is neither 576 nor 480. This one failure makes the exit code 1, although the
    // four pictures before it are converted and their streams kept.
    words.push_back(make_bitmap("e.bmp", 720, 500));
    EXPECT_EQ(run(words), 1);
    EXPECT_EQ(calls, (std::vector<int>{576, 576, 576, 576}));
    for (const char* stream : {"a.m2v", "b.m2v", "c.m2v", "d.m2v"})
        EXPECT_TRUE(std::filesystem::exists(dir.file(stream))) << stream;
    EXPECT_FALSE(std::filesystem::exists(dir.file("e.m2v")));
    // Word 0 is "-c", so the four good pictures are words 1 to 4 and the refused one is word 5.
    EXPECT_EQ(out.str(), "convert" + words[1] + DONE + "convert" + words[2] + DONE + "convert" + words[3] + DONE +
                             "convert" + words[4] + DONE);
    EXPECT_EQ(err.str(), "Width: 720, Height: 500\nError: bitmap size error!\nConvert logo fail\n" + words[5] +
                             ": 720 x 500 is not a logo's size (720 x 576 or 720 x 480; --fit takes other sizes)\n");
}

TEST_F(LogoApp, ConvertOnlyCarriesOnPastBitmapsNotConvertedAndEndsWithOne)
{
    const std::string wrong = make_bitmap("wrong.bmp", 704, 576);
    const std::string good = make_bitmap("good.bmp", 720, 576);
    EXPECT_EQ(run({"-c", "x.txt", wrong, good}), 1);
    EXPECT_EQ(out.str(), "x.txt not bmp file\nconvert" + good + DONE);
    // The kind of logo in the message follows the place on the command line, and the skipped
    // "x.txt" counts: the wrong bitmap is second, hence "menu". The fifth picture of the test
    // above gets no kind.
    EXPECT_EQ(err.str(), "Width: 704, Height: 576\nError: bitmap size error!\nConvert menu logo fail\n" + wrong +
                             ": 704 x 576 is not a logo's size (720 x 576 or 720 x 480; --fit takes other sizes)\n");
    EXPECT_EQ(calls, std::vector<int>{576});
    EXPECT_TRUE(std::filesystem::exists(dir.file("good.m2v")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("wrong.m2v")));
}

TEST_F(LogoApp, ConvertOnlyOfNoBitmapEndsWithOne)
{
    EXPECT_EQ(run({"-c", "x.txt"}), 1);
    // A word that is not a bitmap is reported on standard output, not standard error, yet the exit
    // code is still 1.
    EXPECT_EQ(out.str(), "x.txt not bmp file\n");
    EXPECT_EQ(err.str(), "");
}

// The encoder has already written its error on standard error.
TEST_F(LogoApp, ConvertOnlyEndsAtAFatalEncoderErrorWithNothingMore)
{
    encoder = [this](const LogoAttempt& attempt) -> Result<std::vector<uint8_t>> {
        calls.push_back(attempt.picture.height);
        return Failure{"", "Couldn't open parameter file pal.par"};
    };
    EXPECT_EQ(run({"-c", make_bitmap("a.bmp", 720, 576), make_bitmap("b.bmp", 720, 576)}), 1);
    // One call for two bitmaps: a failure of the encoder ends the run, unlike a bitmap of the
    // wrong size, which is passed over.
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(err.str(), "");
}

TEST_F(LogoApp, BatchUpdateEndsWithOneAfterAFatalEncoderErrorLeavingTheImageAsItWas)
{
    encoder = [](const LogoAttempt&) -> Result<std::vector<uint8_t>> {
        return Failure{"", "Couldn't open parameter file pal.par"};
    };
    write_file_bytes(dir.file("fw.abs"), make_image(ready_logo_chunks(), "V7.1"));
    // The boot logo is a ready stream and needs no encoder, so only the menu bitmap fails. The
    // image must keep its old boot logo as well, as the update is written whole or not at all.
    write_file_bytes(dir.file("boot.m2v"), stream_bytes(STREAM_BYTES_MINIMUM + 4, 1));
    EXPECT_EQ(run({dir.file("fw.abs").string(), "-t", dir.file("boot.m2v").string(), "-m",
                  make_bitmap("menu.bmp", 720, 576)}),
              1);
    EXPECT_EQ(err.str(), "nothing was written to " + dir.file("fw.abs").string() + "\n");
    EXPECT_EQ(read_file_bytes(dir.file("fw.abs")), make_image(ready_logo_chunks(), "V7.1"));
}

TEST_F(LogoApp, BatchUpdateReadsTheVersionAndKeepsIt)
{
    write_file_bytes(dir.file("fw.abs"), make_image(standard_chunks(), "V7.1"));
    write_file_bytes(dir.file("lang.txt"), std::string("hello"));
    const std::vector<uint8_t> expected = [] {
        std::vector<TestChunk> chunks = standard_chunks();
        // Chunk 6 is the one that -d replaces. The expected image is built anew with the five
        // bytes of "hello" in it and the same version, then compared byte for byte.
        chunks[6].payload = {'h', 'e', 'l', 'l', 'o'};
        return make_image(chunks, "V7.1");
    }();
    EXPECT_EQ(run({dir.file("fw.abs").string(), "-d", dir.file("lang.txt").string()}), 0);
    EXPECT_EQ(err.str(), "");
    EXPECT_EQ(read_file_bytes(dir.file("fw.abs")), expected);
}

TEST_F(LogoApp, BatchUpdateThatStopsEndsWithCodeOne)
{
    write_file_bytes(dir.file("fw.abs"), std::string("not an image"));
    // (An existing image named alone would open the dialog window.)
    EXPECT_EQ(run({dir.file("fw.abs").string(), "-d", "lang.txt"}), 1);
    const std::string image = dir.file("fw.abs").string();
    EXPECT_EQ(err.str(), "can't recognize binary file\n" + image +
                             ": not a firmware image (no chunk chain at offset 0)\nnothing was written to " + image + "\n");
}

}  // namespace
