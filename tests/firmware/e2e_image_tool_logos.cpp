// insignio-image showing the logos of an image: list gives each logo's
// picture size and the bytes it uses of its room, extract to a .png name
// decodes the logo into a picture at the screen's 4:3 shape or as stored, and
// --help prints the usage.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "logo/logos_in_image.h"
#include "media/display_shape.h"
#include "media/picture_quality.h"
#include "media/png_file.h"
#include "media/ycbcr_picture.h"
#include "tests/support/decode_check.h"
#include "tests/support/firmware_files.h"
#include "tests/support/picture_files.h"
#include "tests/support/stream_check.h"
#include "tests/support/test_card.h"
#include "tests/support/test_files.h"

namespace {

const std::filesystem::path BIN = INSIGNIO_BIN_DIR;
const std::filesystem::path TOOL = BIN / "insignio-image";

struct EncodedLogo {
    std::vector<uint8_t> stream;
    PlanarFrame reconstruction;
    PictureLayout layout;
};

// A test card encoded by insignio-encode with the program folder's
// parameter file; the stream checked with ffmpeg against the reconstruction.
EncodedLogo encode_logo(const char* parameter_file, int width, int height, double bit_rate)
{
    TempDir dir;
    write_file_bytes(dir.file("card.ppm"), make_ppm(width, height, test_card(width, height)));
    const ProgramResult run = run_program(
        BIN / "insignio-encode", {(BIN / parameter_file).string(), "out.m2v", "card", std::to_string(bit_rate)},
        dir.path());
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EncodedLogo logo;
    logo.layout = {width, height, 1};
    logo.stream = read_file_bytes(dir.file("out.m2v"));
    logo.reconstruction = read_reconstruction(dir.file("q0"), logo.layout);
    expect_decodes_to_reconstructions(dir.file("out.m2v"), logo.layout, {logo.reconstruction}, 50.0);
    return logo;
}

const EncodedLogo& pal_logo()
{
    static const EncodedLogo logo = encode_logo("pal.par", 720, 576, 20000 * 8 * 25.0);
    return logo;
}

// The same card as pal_logo() at a third of its rate: another stream of the
// same picture size, for diff.
const EncodedLogo& coarse_pal_logo()
{
    static const EncodedLogo logo = encode_logo("pal.par", 720, 576, 7000 * 8 * 25.0);
    return logo;
}

const EncodedLogo& ntsc_logo()
{
    static const EncodedLogo logo = encode_logo("ntsc.par", 720, 480, 20000 * 8 * 30.0);
    return logo;
}

constexpr uint32_t LOGO_ROOM = 0x10000;
constexpr size_t BOOT = 1;
constexpr size_t MENU = 2;
constexpr size_t RADIO = 3;

// The standard chain with the PAL logo as boot logo, the NTSC logo as menu
// logo and 40 bytes that are no stream as radio logo.
std::vector<TestChunk> chunks_with_logos()
{
    std::vector<TestChunk> chunks = standard_chunks();
    for (size_t i : {BOOT, MENU, RADIO})
        chunks[i].room = LOGO_ROOM;
    chunks[BOOT].payload = pal_logo().stream;
    chunks[MENU].payload = ntsc_logo().stream;
    return chunks;
}

RgbPicture rgb_of(const EncodedLogo& logo)
{
    YCbCrPicture picture;
    picture.width = logo.layout.width;
    picture.height = logo.layout.height;
    picture.y = logo.reconstruction.planes[0];
    picture.cb = logo.reconstruction.planes[1];
    picture.cr = logo.reconstruction.planes[2];
    return ToRgbPicture(picture);
}

class ImageToolLogos : public testing::Test {
protected:
    ProgramResult tool(const std::vector<std::string>& args) { return run_program(TOOL, args, dir.path()); }

    TempDir dir;
};

TEST_F(ImageToolLogos, HelpPrintsTheUsage)
{
    for (const char* option : {"--help", "-h"}) {
        const ProgramResult r = tool({option});
        EXPECT_EQ(r.exit_code, 0) << option;
        EXPECT_TRUE(r.out.starts_with("Usage:\n")) << r.out;
        EXPECT_NE(r.out.find("extract [--raw] IMAGE boot|menu|radio PICTURE.png"), std::string::npos);
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(ImageToolLogos, ListShowsThePictureSizeAndTheBytesUsedOfEachLogo)
{
    std::vector<TestChunk> chunks = chunks_with_logos();
    write_file_bytes(dir.file("fw.abs"), make_image(chunks, "V2"));
    const ProgramResult r = tool({"list", "fw.abs"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const auto bytes_of_room = [](size_t used) {
        return std::to_string(used / 1000) + "," + std::string(3 - std::to_string(used % 1000).size(), '0') +
               std::to_string(used % 1000) + " of 65,408 bytes";
    };
    EXPECT_NE(r.out.find("version: V2\n"
                         "logo   picture    stream\n"
                         "boot   720x576    " + bytes_of_room(pal_logo().stream.size()) + "\n"
                         "menu   720x480    " + bytes_of_room(ntsc_logo().stream.size()) + "\n"
                         "radio  -          40 of 65,408 bytes (does not decode: the stream is incomplete: it does "
                         "not end with a sequence end code)\n"),
              std::string::npos)
        << r.out;

    chunks.erase(chunks.begin() + RADIO);
    write_file_bytes(dir.file("fw.abs"), make_image(chunks, "V2"));
    EXPECT_NE(tool({"list", "fw.abs"}).out.find("\nradio  -          no chunk\n"), std::string::npos);
}

struct PictureCase {
    const char* kind;
    const char* output;
    bool raw;
    int width;
    int height;
};

// The PNG (named .png in any letter case) has the display's shape (or the
// stored one) and shows the encoder's reconstruction: the decoder may differ
// from it by one in a sample, which the colour conversion turns into at most
// a few steps.
TEST_F(ImageToolLogos, ExtractDecodesALogoIntoAPngPicture)
{
    write_file_bytes(dir.file("fw.abs"), make_image(chunks_with_logos()));
    for (const PictureCase c :
         {PictureCase{"boot", "logo.png", false, 768, 576}, PictureCase{"boot", "BOOT.PNG", true, 720, 576},
          PictureCase{"menu", "Menu.Png", false, 640, 480}, PictureCase{"menu", "logo.png", true, 720, 480}}) {
        SCOPED_TRACE(std::string(c.kind) + " " + c.output + (c.raw ? " raw" : ""));
        std::filesystem::remove(dir.file(c.output));
        std::vector<std::string> args = {"extract", "fw.abs", c.kind, c.output};
        if (c.raw)
            args.insert(args.begin() + 1, "--raw");
        const ProgramResult r = tool(args);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.out + r.err, "");
        const RgbPicture png = read_png(dir.file(c.output));
        ASSERT_EQ(png.width, c.width);
        ASSERT_EQ(png.height, c.height);
        const RgbPicture stored = rgb_of(std::string(c.kind) == "boot" ? pal_logo() : ntsc_logo());
        EXPECT_LE(largest_difference(png, c.raw ? stored : ToDisplayAspect(stored)), 4);
    }
}

TEST_F(ImageToolLogos, ExtractToAPictureFailsWithoutLeavingAFile)
{
    std::vector<TestChunk> chunks = chunks_with_logos();
    chunks.erase(chunks.begin() + MENU);
    write_file_bytes(dir.file("fw.abs"), make_image(chunks));
    struct Case {
        std::vector<std::string> args;
        int exit_code;
        const char* error;
    };
    const Case cases[] = {
        {{"extract", "fw.abs", "radio", "out.png"}, 1,
         "insignio-image: fw.abs: the radio logo does not decode: the stream is incomplete: it does not end with a "
         "sequence end code\n"},
        {{"extract", "fw.abs", "menu", "out.png"}, 1, "insignio-image: fw.abs has no menu chunk\n"},
        {{"extract", "fw.abs", "lang", "out.png"}, 2,
         "insignio-image: only a logo (boot, menu or radio) can be extracted as a PNG picture\n"},
        {{"extract", "--raw", "fw.abs", "boot", "out.m2v"}, 2,
         "insignio-image: --raw is for a logo extracted as a PNG picture (OUTPUT ending in .png)\n"},
        {{"extract", "--raw", "fw.abs", "boot"}, 2, "insignio-image: extract takes IMAGE KIND OUTPUT\n"},
        {{"extract", "fw.abs", "boot", "missing/out.png"}, 1, "missing/out.png"},
        {{"extract", "fw.abs", "boot", "out.jpg"}, 2,
         "insignio-image: out.jpg: extract writes PNG pictures; name the output .png for the picture, or .m2v for "
         "the stream\n"},
        {{"extract", "--raw", "fw.abs", "lang", "OUT.BMP"}, 2,
         "insignio-image: OUT.BMP: extract writes PNG pictures; name the output .png for the picture, or .m2v for "
         "the stream\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const ProgramResult r = tool(c.args);
        EXPECT_EQ(r.exit_code, c.exit_code);
        EXPECT_TRUE(r.err.starts_with(c.error) || (c.exit_code == 1 && r.err.find(c.error) != std::string::npos))
            << r.err;
        for (const char* output : {"out.png", "out.m2v", "out.jpg", "OUT.BMP"})
            EXPECT_FALSE(std::filesystem::exists(dir.file(output))) << output;
    }
}

// diff's rows: chunk number, old or new, and the header as the file holds it.
std::string diff_row(size_t index, const char* side, const std::vector<TestChunk>& chunks,
                     const std::vector<uint8_t>& image, const char* kind)
{
    const uint32_t at = chunk_offset(chunks, index);
    char row[160];
    std::snprintf(row, sizeof row, "%-5zu  %-3s  0x%08X  0x%08X  %-9s  0x%08X  0x%08X   0x%08X\n", index + 1, side, at,
                  get_be32(image, at), kind, get_be32(image, at + 8), get_be32(image, at + 4), get_be32(image, at + 12));
    return row;
}

constexpr const char* DIFF_HEADING = "chunk  in   offset      chunk_id    kind       room        data_length  crc\n";
constexpr size_t BLOCKDATA = 5;

TEST_F(ImageToolLogos, DiffOfIdenticalImagesSaysNothingAndEndsWithZero)
{
    const std::vector<uint8_t> image = make_image(chunks_with_logos(), "V2");
    write_file_bytes(dir.file("old.abs"), image);
    write_file_bytes(dir.file("new.abs"), image);
    const ProgramResult r = tool({"diff", "old.abs", "new.abs"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out + r.err, "");
}

// A logo replaced by a coarser stream of the same picture and a changed data
// chunk: both chunks' headers, the logo's sizes and the PSNR of the new
// picture against the old, which the decoder puts within a little of the
// encoders' reconstructions.
TEST_F(ImageToolLogos, DiffShowsTheChunksAndLogosThatDiffer)
{
    const std::vector<TestChunk> old_chunks = chunks_with_logos();
    std::vector<TestChunk> new_chunks = old_chunks;
    new_chunks[BOOT].payload = coarse_pal_logo().stream;
    new_chunks[BLOCKDATA].payload = pattern_bytes(17, 9);
    const std::vector<uint8_t> old_image = make_image(old_chunks, "V2");
    const std::vector<uint8_t> new_image = make_image(new_chunks, "V2");
    write_file_bytes(dir.file("old.abs"), old_image);
    write_file_bytes(dir.file("new.abs"), new_image);
    const ProgramResult r = tool({"diff", "old.abs", "new.abs"});
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string logo_line = "boot logo: 720x576, " + BytesOfRoomText(pal_logo().stream.size(), LOGO_ROOM - 128) +
                                  " -> 720x576, " + BytesOfRoomText(coarse_pal_logo().stream.size(), LOGO_ROOM - 128) +
                                  "; luma PSNR of the new against the old: ";
    const std::string expected_start = std::string(DIFF_HEADING) + diff_row(BOOT, "old", old_chunks, old_image, "boot") +
                                       diff_row(BOOT, "new", new_chunks, new_image, "boot") +
                                       diff_row(BLOCKDATA, "old", old_chunks, old_image, "blockdata") +
                                       diff_row(BLOCKDATA, "new", new_chunks, new_image, "blockdata") + logo_line;
    ASSERT_TRUE(r.out.starts_with(expected_start)) << r.out << "\nexpected:\n" << expected_start;
    ASSERT_TRUE(r.out.ends_with(" dB\n")) << r.out;
    const double psnr = std::stod(r.out.substr(expected_start.size()));
    const PlaneView old_luma{pal_logo().reconstruction.planes[0].data(), 720, 576, 720};
    const PlaneView new_luma{coarse_pal_logo().reconstruction.planes[0].data(), 720, 576, 720};
    EXPECT_NEAR(psnr, LumaPsnr(new_luma, old_luma), 0.2);
    EXPECT_LT(psnr, 60.0);
}

// Trouble is exit code 2 with the reason, as cmp has it: a file that cannot
// be read, one that is no image (the chunk that breaks it named), and a wrong
// number of arguments.
TEST_F(ImageToolLogos, DiffTroubleEndsWithTwo)
{
    std::vector<uint8_t> broken = make_image(chunks_with_logos());
    write_file_bytes(dir.file("good.abs"), broken);
    broken[chunk_offset(chunks_with_logos(), MENU) + 200] ^= 1;
    write_file_bytes(dir.file("broken.abs"), broken);
    char menu_offset[16];
    std::snprintf(menu_offset, sizeof menu_offset, "0x%X", chunk_offset(chunks_with_logos(), MENU));
    const struct {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{"diff", "good.abs", "missing.abs"}, "insignio-image: missing.abs: No such file or directory\n"},
        {{"diff", "broken.abs", "good.abs"},
         "insignio-image: broken.abs: not a firmware image (chunk 3 at offset " + std::string(menu_offset) +
             ": wrong CRC)\n"},
        {{"diff", "good.abs"}, "insignio-image: wrong command or number of arguments\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const ProgramResult r = tool(c.args);
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(r.err.starts_with(c.error)) << r.err;
    }
}

// What a command prints must reach its reader: with standard output on a
// full disk, list, a diff of images that differ and the help fail with the
// reason (diff with its trouble code) instead of ending as done; a command
// that prints nothing is not concerned.
TEST_F(ImageToolLogos, StandardOutputThatCannotBeWrittenIsAFailure)
{
    const std::vector<TestChunk> old_chunks = chunks_with_logos();
    std::vector<TestChunk> new_chunks = old_chunks;
    new_chunks[BLOCKDATA].payload = pattern_bytes(17, 9);
    write_file_bytes(dir.file("old.abs"), make_image(old_chunks, "V2"));
    write_file_bytes(dir.file("new.abs"), make_image(new_chunks, "V2"));
    const struct {
        std::vector<std::string> args;
        int exit_code;
    } cases[] = {
        {{"list", "old.abs"}, 1},
        {{"diff", "old.abs", "new.abs"}, 2},
        {{"--help"}, 1},
        {{"diff", "old.abs", "old.abs"}, 0},
        {{"extract", "old.abs", "lang", "lang.txt"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        std::vector<std::string> args = {"-c", "exec \"$0\" \"$@\" > /dev/full", TOOL.string()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ProgramResult r = run_program("/bin/sh", args, dir.path());
        EXPECT_EQ(r.exit_code, c.exit_code);
        EXPECT_EQ(r.err, c.exit_code == 0 ? ""
                                          : "insignio-image: cannot write the standard output: No space left on "
                                            "device\n");
    }
}

}  // namespace
