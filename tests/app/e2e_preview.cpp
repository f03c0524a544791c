// --preview DIR through the built insignio: each encoded logo as a PNG picture
// at the screen's shape and one line per logo with the bytes used of the
// room, the attempts and the luma PSNR, in batch and convert-only mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <regex>

#include "media/png_file.h"
#include "media/picture_quality.h"
#include "tests/support/picture_files.h"
#include "tests/support/stream_check.h"
#include "tests/support/test_card.h"
#include "tests/support/test_files.h"

namespace {

const std::filesystem::path BIN = INSIGNIO_BIN_DIR;

// One report line taken apart; used and room are plain byte counts, with the thousands commas
// already gone.
struct PreviewLine {
    std::string path;
    long used = 0;
    long room = 0;
    int attempts = 0;
    double psnr = 0;
};

// Searches the whole output and skips text that does not fit the pattern, so a misprinted line
// shows up as a missing entry. Callers therefore assert the size before they index the result.
std::vector<PreviewLine> preview_lines(const std::string& out)
{
    // The dot does not match a newline, so a path cannot run over from the line before.
    // "attempts?" also takes the singular. For example "shown/boot.png: 12,345 of 30,592 bytes, 3
    // attempts, luma PSNR 41.2 dB" gives used 12345, room 30592, attempts 3 and psnr 41.2.
    static const std::regex line("(.*\\.png): ([0-9,]+) of ([0-9,]+) bytes, ([0-9]+) attempts?, luma PSNR ([0-9.]+) dB");
    // The commas have to go first: std::stol stops at the first character that is no digit, so
    // "30,592" would read as 30.
    const auto number = [](std::string text) {
        text.erase(std::remove(text.begin(), text.end(), ','), text.end());
        return std::stol(text);
    };
    std::vector<PreviewLine> lines;
    for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        lines.push_back({m[1], number(m[2]), number(m[3]), std::stoi(m[4]), std::stod(m[5])});
    }
    return lines;
}

class Preview : public testing::Test {
protected:
    std::filesystem::path bitmap(const std::string& name, int width, int height)
    {
        write_file_bytes(dir.file(name), make_bmp24(width, height, test_card(width, height)));
        return dir.file(name);
    }
    ProgramResult image_tool(const std::vector<std::string>& args) { return run_program(BIN / "insignio-image", args); }
    // Runs with the temporary folder as its working directory, which is why a relative "--preview
    // shown" is looked for under dir afterwards.
    ProgramResult insignio(const std::vector<std::string>& args) { return run_program(BIN / "insignio", args, dir.path()); }

    TempDir dir;
};

// The boot logo's line and picture agree with the stream written into the
// image: its size, the picture the stream decodes to, and the luma PSNR of
// that picture (ffmpeg's decoding) against the source.
TEST_F(Preview, BatchModeWritesAPictureAndALinePerLogo)
{
    const std::string image = dir.file("fw.abs").string();
    ASSERT_EQ(image_tool({"create", image, "--room", "boot=0x7800", "--room", "menu=0x7800"}).exit_code, 0);
    const ProgramResult r = insignio({image, "-t", bitmap("boot.bmp", 720, 576).string(), "-m",
                                      bitmap("menu.bmp", 720, 480).string(), "--preview", "shown"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::vector<PreviewLine> lines = preview_lines(r.out);
    ASSERT_EQ(lines.size(), 2u) << r.out;
    EXPECT_EQ(lines[0].path, "shown/boot.png");
    EXPECT_EQ(lines[1].path, "shown/menu.png");
    EXPECT_FALSE(std::filesystem::exists(dir.file("shown/radio.png")));

    ASSERT_EQ(image_tool({"extract", image, "boot", dir.file("boot.m2v").string()}).exit_code, 0);
    const std::vector<uint8_t> stream = read_file_bytes(dir.file("boot.m2v"));
    EXPECT_EQ(lines[0].used, long(stream.size()));
    EXPECT_EQ(lines[0].room, 0x7800 - 128);
    EXPECT_GE(lines[0].attempts, 1);

    const PictureLayout layout{720, 576, 1};
    const DecodeResult decoded = decode_with_ffmpeg(dir.file("boot.m2v"), layout);
    ASSERT_EQ(decoded.frames.size(), 1u) << decoded.errors;
    // The line's figure is measured against the picture's exact luma.
    RgbPicture card;
    card.width = 720;
    card.height = 576;
    for (const Rgb& p : test_card(720, 576))
        card.rgb.insert(card.rgb.end(), {p.r, p.g, p.b});
    const double psnr = plane_psnr(StudioLumaOf(card), decoded.frames[0].planes[0]);
    EXPECT_NEAR(lines[0].psnr, psnr, 0.1);

    ASSERT_EQ(image_tool({"extract", image, "boot", dir.file("boot_in_image.png").string()}).exit_code, 0);
    const RgbPicture preview = read_png(dir.file("shown/boot.png"));
    EXPECT_EQ(preview.width, 768);
    EXPECT_EQ(preview.height, 576);
    EXPECT_LE(largest_difference(preview, read_png(dir.file("boot_in_image.png"))), 4);
    const RgbPicture menu = read_png(dir.file("shown/menu.png"));
    EXPECT_EQ(menu.width, 640);
    EXPECT_EQ(menu.height, 480);
}

TEST_F(Preview, ConvertOnlyNamesEachPictureAfterItsBitmap)
{
    // Both paths are absolute here, so the printed path starts with the full preview folder,
    // unlike the relative "shown/" of batch mode. The stream is expected beside the bitmap as
    // card.m2v.
    const std::string card = bitmap("card.bmp", 720, 576).string();
    const std::string preview_dir = dir.file("pictures").string();
    const ProgramResult r = insignio({"-c", card, "--preview", preview_dir});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::vector<PreviewLine> lines = preview_lines(r.out);
    ASSERT_EQ(lines.size(), 1u) << r.out;
    EXPECT_EQ(lines[0].path, preview_dir + "/card.png");
    EXPECT_EQ(lines[0].used, long(read_file_bytes(dir.file("card.m2v")).size()));
    // With no image to take a room from, the limit is still 30592 bytes.
    EXPECT_EQ(lines[0].room, 0x7800 - 128);
    EXPECT_EQ(read_png(dir.file("pictures/card.png")).width, 768);
    const DecodeResult decoded = decode_with_ffmpeg(dir.file("card.m2v"), {720, 576, 1});
    EXPECT_EQ(decoded.exit_code, 0) << decoded.errors;
    EXPECT_EQ(decoded.frames.size(), 1u);
}

// A picture whose stream cannot be written (a folder in its place) is not
// converted and leaves no preview of its own: a new preview is not made, an
// earlier one of that name stays as it was, and no temporary file remains.
TEST_F(Preview, ConvertOnlyWritesNoPreviewOfAStreamNotWritten)
{
    const std::string card = bitmap("card.bmp", 720, 576).string();
    std::filesystem::create_directory(dir.file("card.m2v"));
    std::filesystem::create_directory(dir.file("shown"));
    const std::vector<uint8_t> earlier = {'e', 'a', 'r', 'l', 'i', 'e', 'r'};
    for (const bool earlierPreview : {false, true}) {
        SCOPED_TRACE(earlierPreview ? "earlier preview" : "no preview before");
        if (earlierPreview)
            write_file_bytes(dir.file("shown/card.png"), earlier);
        const ProgramResult r = insignio({"-c", card, "--preview", "shown"});
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.out, "width: 720, height: 576\n");
        EXPECT_TRUE(r.err.ends_with("\nConvert boot logo fail\n" + dir.file("card.m2v").string() + ": Is a directory\n"))
            << r.err;
        if (earlierPreview)
            EXPECT_EQ(read_file_bytes(dir.file("shown/card.png")), earlier);
        else
            EXPECT_FALSE(std::filesystem::exists(dir.file("shown/card.png")));
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.file("shown")),
                                std::filesystem::directory_iterator()),
                  earlierPreview ? 1 : 0);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()),
                  3);
    }
}

// --preview without a command-line mode is a usage error; a preview folder
// that cannot be made stops before the image is touched.
TEST_F(Preview, ErrorsLeaveTheImageAsItWas)
{
    const std::string image = dir.file("fw.abs").string();
    ASSERT_EQ(image_tool({"create", image}).exit_code, 0);
    // Read once before either run, so the comparison at the end covers both failures.
    const std::vector<uint8_t> before = read_file_bytes(image);
    const std::string boot = bitmap("boot.bmp", 720, 576).string();

    ProgramResult r = insignio({"-t", boot, "--preview", "shown"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_TRUE(r.err.starts_with("insignio: --preview is for the command-line modes: name an image or use -c\n"))
        << r.err;

    // A regular file stands where a parent folder is needed, so making the folder fails whatever
    // the user's permissions are. This is a failure of the run, with exit code 1, where the misuse
    // above gives 2.
    write_file_bytes(dir.file("a_file"), std::string("x"));
    r = insignio({image, "-t", boot, "--preview", dir.file("a_file").string() + "/shown"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("cannot make the preview folder"), std::string::npos) << r.err;
    EXPECT_EQ(read_file_bytes(image), before);
}

// A run that fails before any preview is written leaves no preview folder
// it made (nor the folders made above it); one that was there stays, and a
// run that writes a preview keeps the folder it made.
TEST_F(Preview, AFailedRunRemovesThePreviewFoldersItMade)
{
    const std::string image = dir.file("fw.abs").string();
    ASSERT_EQ(image_tool({"create", image}).exit_code, 0);
    const std::string boot = bitmap("boot.bmp", 720, 576).string();
    std::filesystem::create_directory(dir.file("there"));
    const struct {
        std::vector<std::string> args;
        int exitCode;
        std::vector<std::string> folders;  // the folders under dir afterwards
    } cases[] = {
        {{dir.file("absent.abs").string(), "-t", boot, "--preview", "new/deeper/"}, 1, {"there"}},
        {{image, "-t", dir.file("absent.bmp").string(), "--preview", "new/deeper"}, 1, {"there"}},
        {{"-c", dir.file("absent.bmp").string(), "--preview", "new"}, 1, {"there"}},
        {{"-c", dir.file("absent.bmp").string(), "--preview", "there/new"}, 1, {"there"}},
        {{"-c", dir.file("absent.bmp").string(), "--preview", "there"}, 1, {"there"}},
        {{"-c", boot, "--preview", "new/deeper"}, 0, {"new", "new/deeper", "there"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const ProgramResult r = insignio(c.args);
        EXPECT_EQ(r.exit_code, c.exitCode) << r.err;
        std::vector<std::string> folders;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
            if (entry.is_directory())
                folders.push_back(std::filesystem::relative(entry.path(), dir.path()).string());
        }
        std::sort(folders.begin(), folders.end());
        EXPECT_EQ(folders, c.folders);
        std::filesystem::remove_all(dir.file("new"));
    }
}

// Several images whose boot chunks have rooms of two sizes, and one without
// a boot chunk: each image's preview and line show the stream written into
// that image, named after the image, instead of the last image's preview
// replacing the others; the image that fails has none. Two images of one
// file name would share previews: a usage error.
TEST_F(Preview, SeveralImagesGetPreviewsOfTheirOwn)
{
    const std::filesystem::path pv = dir.file("pv");
    ASSERT_EQ(image_tool({"create", dir.file("big.abs").string(), "--room", "boot=0x7800"}).exit_code, 0);
    ASSERT_EQ(image_tool({"create", dir.file("small.abs").string(), "--room", "boot=0x6C00"}).exit_code, 0);
    ASSERT_EQ(image_tool({"create", dir.file("none.abs").string(), "--omit", "boot"}).exit_code, 0);
    const std::string boot = bitmap("boot.bmp", 720, 576).string();
    const ProgramResult r = insignio({"big.abs", "none.abs", "small.abs", "-t", boot, "--preview", "pv"});
    EXPECT_EQ(r.exit_code, 1) << r.err;
    const std::vector<PreviewLine> lines = preview_lines(r.out);
    ASSERT_EQ(lines.size(), 2u) << r.out;
    const struct {
        const char* image;
        long room;
    } images[] = {{"big.abs", 0x7800 - 128}, {"small.abs", 0x6C00 - 128}};
    for (size_t i = 0; i < std::size(images); ++i) {
        SCOPED_TRACE(images[i].image);
        EXPECT_EQ(lines[i].path, "pv/" + std::string(images[i].image) + ".boot.png");
        EXPECT_EQ(lines[i].room, images[i].room);
        const std::filesystem::path stream = dir.file(std::string(images[i].image) + ".m2v");
        ASSERT_EQ(image_tool({"extract", dir.file(images[i].image).string(), "boot", stream.string()}).exit_code, 0);
        EXPECT_EQ(lines[i].used, long(read_file_bytes(stream).size()));
        const DecodeResult decoded = decode_with_ffmpeg(stream, {720, 576, 1});
        EXPECT_EQ(decoded.frames.size(), 1u) << decoded.errors;
        const std::filesystem::path shown = dir.file(std::string(images[i].image) + ".png");
        ASSERT_EQ(image_tool({"extract", dir.file(images[i].image).string(), "boot", shown.string()}).exit_code, 0);
        EXPECT_LE(largest_difference(read_png(pv / (std::string(images[i].image) + ".boot.png")), read_png(shown)), 4);
    }
    EXPECT_NE(lines[0].used, lines[1].used);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(pv), std::filesystem::directory_iterator()), 2);

    std::filesystem::create_directory(dir.file("other"));
    std::filesystem::copy_file(dir.file("big.abs"), dir.file("other/big.abs"));
    const ProgramResult clash = insignio({"big.abs", "other/big.abs", "-t", boot, "--preview", "pv2"});
    EXPECT_EQ(clash.exit_code, 2);
    EXPECT_TRUE(clash.err.starts_with("insignio: the preview 'pv2/big.abs.boot.png' of the boot logo for the image "
                                      "'big.abs' and the preview 'pv2/big.abs.boot.png' of the boot logo for the "
                                      "image 'other/big.abs' would be the same file\n"))
        << clash.err;
    EXPECT_FALSE(std::filesystem::exists(dir.file("pv2")));
}

}  // namespace
