// The console modes start without the dialog window's toolkit: the window and
// Qt live in the module insignio-dialog.so, which only interactive mode loads.
// Seen in the dynamic loader's own log of the built program.

#include <gtest/gtest.h>

#include "app/logo_app.h"
#include "tests/support/firmware_files.h"
#include "tests/support/loader_log.h"
#include "tests/support/stream_check.h"
#include "tools/sample_logos.h"

namespace {

const std::filesystem::path BIN = INSIGNIO_BIN_DIR;
constexpr const char* MODULE_FILE = "insignio-dialog.so";

struct ConsoleRun {
    const char* name;
    std::vector<std::string> args;  // "{dir}/" stands for the test's folder
};

class ConsoleMode : public testing::TestWithParam<ConsoleRun> {
protected:
    ConsoleMode()
    {
        write_file_bytes(dir.file("card.bmp"), make_bmp24(720, 576, sample_logo(SampleLogo::TestCard, 720, 576)));
        write_file_bytes(dir.file("fw.abs"), make_image(ready_logo_chunks(), "V1.0"));
        write_file_bytes(dir.file("menu.m2v"), stream_bytes(STREAM_BYTES_MINIMUM + 54, 7));
    }
    std::vector<std::string> args() const
    {
        std::vector<std::string> words;
        for (std::string word : GetParam().args) {
            if (word.starts_with("{dir}/"))
                word = dir.file(word.substr(6)).string();
            words.push_back(word);
        }
        return words;
    }

    TempDir dir;
};

TEST_P(ConsoleMode, LoadsNoQtLibrary)
{
    const ProgramResult r = run_with_loader_log(BIN / "insignio", args(), dir.path());
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_NE(r.err.find("calling init: "), std::string::npos) << "the loader wrote no log";
    EXPECT_FALSE(loads_qt(r.err)) << r.err;
    EXPECT_EQ(r.err.find(MODULE_FILE), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ConsoleMode,
    testing::Values(ConsoleRun{"Help", {"--help"}}, ConsoleRun{"ConvertOnly", {"-c", "{dir}/card.bmp"}},
                    ConsoleRun{"BatchUpdate", {"{dir}/fw.abs", "-m", "{dir}/menu.m2v"}}),
    [](const testing::TestParamInfo<ConsoleRun>& info) { return std::string(info.param.name); });

TEST(ConsoleModeOutput, ConvertOnlyWithoutQtStillWritesADecodableStream)
{
    TempDir dir;
    write_file_bytes(dir.file("card.bmp"), make_bmp24(720, 576, sample_logo(SampleLogo::TestCard, 720, 576)));
    const ProgramResult r = run_with_loader_log(BIN / "insignio", {"-c", dir.file("card.bmp").string()}, dir.path());
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const DecodeResult decoded = decode_with_ffmpeg(dir.file("card.m2v"), PictureLayout{720, 576, 1});
    EXPECT_EQ(decoded.exit_code, 0) << decoded.errors;
    EXPECT_EQ(decoded.errors, "");
    EXPECT_EQ(decoded.frames.size(), 1u);
}

#if INSIGNIO_WITH_DIALOG
TEST(InteractiveMode, LoadsTheDialogModuleWithEverySymbolBound)
{
    const InteractiveStart start = start_interactive_mode(BIN / "insignio", MODULE_FILE);
    EXPECT_TRUE(start.module_initialised) << start.err;
    EXPECT_TRUE(start.still_running) << start.err;
    EXPECT_NE(start.err.find("calling init: " + (BIN / MODULE_FILE).string()), std::string::npos);
    EXPECT_TRUE(loads_qt(start.err));
}
#endif

// A program without its module (a copy alone in a folder, or a build without
// the dialog window) says so and shows the usage, with the exit code of a
// dialog that cannot be shown.
TEST(InteractiveMode, WithoutTheModuleTheUsageIsShownWithCodeTwo)
{
    TempDir dir;
    std::filesystem::create_directories(dir.file("bin"));
    const std::filesystem::path copy = dir.file("bin/insignio");
    std::filesystem::copy_file(BIN / "insignio", copy);
    const InteractiveStart start = start_interactive_mode(copy, MODULE_FILE);
    EXPECT_FALSE(start.module_initialised);
    EXPECT_FALSE(start.still_running);
    EXPECT_EQ(start.exit_code, 2);
    const std::string message = "insignio: the dialog window cannot be opened: its module is not installed (neither " +
                                dir.file("bin/insignio-dialog.so").string() + " nor " +
                                (dir.path() / INSIGNIO_INSTALL_MODULEDIR / "insignio-dialog.so").string() +
                                " exists)\n\n" + UsageText();
    EXPECT_NE(start.err.find(message), std::string::npos) << start.err;
    EXPECT_FALSE(loads_qt(start.err));
}

}  // namespace
