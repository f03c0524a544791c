// Bitmap logos through the built insignio: batch updates that encode 720 x 576
// and 720 x 480 pictures into their chunks, convert-only mode, and the
// failures on the way. Every stream is decoded with ffmpeg.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>

#include "firmware/chunk_rewriting.h"
#include "firmware/firmware_image.h"
#include "platform/text.h"
#include "tests/support/firmware_files.h"
#include "tests/support/picture_files.h"
#include "tools/sample_logos.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/stream_check.h"
#include "tests/support/test_files.h"

namespace {

namespace fs = std::filesystem;

// The reason line's end after a 640 x 480 picture's path.
const std::string NOT_A_LOGO_SIZE_640 =
    ": 640 x 480 is not a logo's size (720 x 576 or 720 x 480; --fit takes other sizes)\n";

const fs::path INSIGNIO = fs::path(INSIGNIO_BIN_DIR) / "insignio";
const std::string DONE = "ГОТОВО!!\n";
// 0x7800 is 30,720 bytes; less the 128-byte chunk header that leaves the 30,592 bytes quoted in
// the expected output.
constexpr uint32_t LOGO_ROOM = 0x7800;

// Indexes into standard_chunks().
constexpr size_t BOOT = 1, MENU = 2, BLOCK = 5, LANG = 6, DB = 7;

// Every file of a folder with its content.
std::map<std::string, std::vector<uint8_t>> folder_contents(const fs::path& folder)
{
    // The directory iterator promises no order. Keyed by file name, two snapshots compare equal
    // exactly when the same names hold the same bytes, so an added, missing or altered file shows
    // up.
    std::map<std::string, std::vector<uint8_t>> contents;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        contents[entry.path().filename().string()] = read_file_bytes(entry.path());
    return contents;
}

// The encoder's progress marks are all it writes on standard error while it
// succeeds: one line per attempt.
bool only_progress_lines(const std::string& err)
{
    std::istringstream lines(err);
    std::string line;
    // Only the start of each line is compared, as the number of attempts and marks varies with the
    // picture. Empty text passes too.
    while (std::getline(lines, line)) {
        if (!line.starts_with("Encoding frame 0 "))
            return false;
    }
    return true;
}

// Sets up a firmware image with logo chunks large enough for encoded pictures and three folders:
// pics for the inputs, work as the program's working directory, and tmp for temporary files.
// Keeping them apart lets a test tell where a stray file was left. A typical test takes snapshots
// of work and pics, runs the program, reads the streams back with payload(), decodes them, and
// then checks that the snapshots still hold and tmp is empty.
class BitmapLogos : public testing::Test {
protected:
    BitmapLogos()
    {
        fs::create_directory(dir.file("tmp"));
        // LC_ALL overrides the other locale variables. A UTF-8 locale is needed because DONE is
        // compared as UTF-8 bytes.
        environment.set("TMPDIR", dir.file("tmp").string()).unset("LANG").unset("LC_CTYPE").set("LC_ALL", "C.UTF-8");
        // The rooms have to be set before make_image() below lays out the chunks. Later calls of
        // chunk_offset() use the same list and so find the same places.
        chunks[BOOT].room = LOGO_ROOM;
        chunks[MENU].room = LOGO_ROOM;
        for (const char* folder : {"work", "pics"}) {
            fs::create_directory(dir.file(folder));
            // These files stand for ones the user already has in either folder. A run that
            // overwrites or deletes one of them changes the snapshot and fails the test.
            for (const char* name : {"out.m2v", "stat.out", "q0.Y", "boot.ppm"})
                write_file_bytes(dir.file(folder) / name, std::string("the user's own ") + name);
        }
        write_file_bytes(image_path(), make_image(chunks, "V1.0"));
    }

    std::string image_path() const { return dir.file("fw.abs").string(); }
    // Writes a 24-bit bitmap into pics and returns its full path, so the program finds it although
    // it runs in work.
    std::string bitmap(const std::string& name, SampleLogo kind, int width, int height)
    {
        const fs::path path = dir.file("pics") / name;
        write_file_bytes(path, make_bmp24(width, height, sample_logo(kind, width, height)));
        return path.string();
    }
    std::string file(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        write_file_bytes(dir.file("pics") / name, bytes);
        return (dir.file("pics") / name).string();
    }
    ProgramResult run(const std::vector<std::string>& args) { return run_program(INSIGNIO, args, dir.file("work")); }

    // Reads one chunk's payload back from the image on disk, so the result reflects the last run
    // and not the chunks list.
    std::vector<uint8_t> payload(size_t index) const
    {
        const std::vector<uint8_t> bytes = read_file_bytes(image_path());
        const size_t at = chunk_offset(chunks, index);
        // The big-endian size field counts 112 bytes besides the payload, which itself starts 128
        // bytes into the chunk. For the 300 bytes of block data the field holds 412, and the
        // payload runs from at + 128 up to at + 428.
        const size_t size = get_be32(bytes, at + 4) - 112;
        return {bytes.begin() + static_cast<ptrdiff_t>(at + 128),
                bytes.begin() + static_cast<ptrdiff_t>(at + 128 + size)};
    }

    // Decodes STREAM and compares its luma with the picture's.
    void expect_decodes_to(const std::vector<uint8_t>& stream, const std::vector<Rgb>& picture, int height)
    {
        const fs::path path = dir.file("check.m2v");
        write_file_bytes(path, stream);
        const DecodeResult decoded = decode_with_ffmpeg(path, PictureLayout{720, height, 1});
        fs::remove(path);
        // A failed ASSERT returns from this helper only; the calling test goes on with its next
        // check.
        ASSERT_EQ(decoded.exit_code, 0) << decoded.errors;
        EXPECT_EQ(decoded.errors, "");
        // Has to stop here on a wrong count, since the next line reads the first frame.
        ASSERT_EQ(decoded.frames.size(), 1u);
        // MPEG-2 coding is lossy, so closeness is measured as a signal-to-noise ratio instead of
        // comparing samples for equality. The reference is the picture's luma as encoder_luma()
        // computes it.
        EXPECT_GE(plane_psnr(decoded.frames[0].planes[0], encoder_luma(picture)), 30.0);
    }

    TempDir dir;
    // $TMPDIR points into the test's folder, so that every private work
    // folder made meanwhile, also by the programs run, can be checked.
    ScopedEnvironment environment;
    std::vector<TestChunk> chunks = standard_chunks();
};

TEST_F(BitmapLogos, BatchUpdateEncodesPalAndNtscLogosToFitTheirChunks)
{
    const auto work_before = folder_contents(dir.file("work"));
    const std::string boot = bitmap("boot.bmp", SampleLogo::Gradient, 720, 576);
    const std::string menu = bitmap("menu.bmp", SampleLogo::Gradient, 720, 480);
    const std::vector<uint8_t> block = pattern_bytes(300, 1), lang = pattern_bytes(40, 2), db = pattern_bytes(9, 3);
    const std::string block_path = file("block.bin", block), lang_path = file("lang.txt", lang),
                      db_path = file("chan.df2", db);
    const auto pics_before = folder_contents(dir.file("pics"));

    const ProgramResult r =
        run({image_path(), "-t", boot, "-m", menu, "-b", block_path, "-d", lang_path, "-db", db_path});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "width: 720, height: 576\nwidth: 720, height: 480\n"
                     "boot        " + boot + "    " + Thousands(payload(BOOT).size()) + " of 30,592 bytes\n"
                     "menu        " + menu + "    " + Thousands(payload(MENU).size()) + " of 30,592 bytes\n"
                     "blockdata   " + block_path + "   300 of 384 bytes\n"
                     "lang        " + lang_path + "    40 of 384 bytes\n"
                     "db          " + db_path + "    9 of 384 bytes\n");
    EXPECT_TRUE(only_progress_lines(r.err)) << r.err;

    CFirmwareImage image;
    const Result<int> scanned = image.ScanFile(image_path());
    ASSERT_TRUE(scanned) << scanned.Error().Describe();
    EXPECT_EQ(*scanned, static_cast<int>(chunks.size()));
    for (const size_t logo : {BOOT, MENU}) {
        EXPECT_GT(payload(logo).size(), 1000u);
        EXPECT_LE(payload(logo).size(), LOGO_ROOM - 128);
    }
    expect_decodes_to(payload(BOOT), sample_logo(SampleLogo::Gradient, 720, 576), 576);
    expect_decodes_to(payload(MENU), sample_logo(SampleLogo::Gradient, 720, 480), 480);
    EXPECT_EQ(payload(BLOCK), block);
    EXPECT_EQ(payload(LANG), lang);
    EXPECT_EQ(payload(DB), db);

    EXPECT_EQ(folder_contents(dir.file("work")), work_before);
    EXPECT_EQ(folder_contents(dir.file("pics")), pics_before);
    EXPECT_TRUE(fs::is_empty(dir.file("tmp")));
}

TEST_F(BitmapLogos, WrongSizeStopsTheUpdateBeforeAnythingElse)
{
    const std::vector<uint8_t> image = read_file_bytes(image_path());
    const std::string boot = bitmap("boot.bmp", SampleLogo::TestCard, 640, 480);
    // The ready menu stream and the block data are valid but come after the bad bitmap. They must
    // have no effect on the image.
    const ProgramResult r =
        run({image_path(), "-t", boot, "-m", file("menu.m2v", {1, 2, 3}), "-b", file("block.bin", {4})});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "width: 640, height: 480\n");
    EXPECT_EQ(r.err, "Width: 640, Height: 480\nError: bitmap size error!\nConvert boot logo fail\n" + boot +
                         NOT_A_LOGO_SIZE_640 + "nothing was written to " + image_path() + "\n");
    EXPECT_EQ(read_file_bytes(image_path()), image);
    EXPECT_TRUE(fs::is_empty(dir.file("tmp")));
}

TEST_F(BitmapLogos, ConvertOnlyWritesAStreamBesideEachBitmapThatIsConverted)
{
    const auto work_before = folder_contents(dir.file("work"));
    const std::string card = bitmap("card.bmp", SampleLogo::TestCard, 720, 576);
    const std::string small = bitmap("small.bmp", SampleLogo::TestCard, 640, 480);
    const auto pics_before = folder_contents(dir.file("pics"));

    // Unlike a batch update, convert-only mode goes on after a name it cannot convert: the good
    // picture comes first, and the bad one at the end is still reached. One failure is enough for
    // exit code 1.
    const ProgramResult r = run({"-c", card, "x.txt", small});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "width: 720, height: 576\nconvert" + card + DONE +
                         "x.txt not bmp file\n"
                         "width: 640, height: 480\n");
    // Only the end is compared, because the encoder's progress lines for card.bmp come before it.
    // The third name is reported as the radio logo.
    EXPECT_TRUE(r.err.ends_with("Width: 640, Height: 480\nError: bitmap size error!\nConvert radio logo fail\n" +
                                small + NOT_A_LOGO_SIZE_640))
        << r.err;

    const std::vector<uint8_t> stream = read_file_bytes(dir.file("pics/card.m2v"));
    EXPECT_LE(stream.size(), 0x7800u - 128);
    const DecodeResult decoded = decode_with_ffmpeg(dir.file("pics/card.m2v"), PictureLayout{720, 576, 1});
    EXPECT_EQ(decoded.exit_code, 0) << decoded.errors;
    EXPECT_EQ(decoded.frames.size(), 1u);

    // With the one expected new file taken out, the folder must equal its earlier snapshot.
    auto pics_after = folder_contents(dir.file("pics"));
    pics_after.erase("card.m2v");
    EXPECT_EQ(pics_after, pics_before);
    EXPECT_EQ(folder_contents(dir.file("work")), work_before);
    EXPECT_TRUE(fs::is_empty(dir.file("tmp")));
}

// A copy of the program in a folder without its parameter files.
class WithoutParameterFiles : public BitmapLogos {
protected:
    // The base class is complete by now and program is already initialised, so the body only has
    // to create the folder before copying into it.
    WithoutParameterFiles()
    {
        fs::create_directory(dir.file("prog"));
        fs::copy_file(INSIGNIO, program);
    }
    // Hides the base class's run(), so the tests of this fixture start the copy. Its folder has no
    // pal.par, which is the file named in the expected message.
    ProgramResult run(const std::vector<std::string>& args) { return run_program(program, args, dir.file("work")); }

    const fs::path program = dir.file("prog/insignio");
    const std::string fatal = "Couldn't open parameter file " + dir.file("prog/pal.par").string() + "\n";
};

TEST_F(WithoutParameterFiles, BatchUpdateEndsWithCodeOneLeavingTheImageAsItWas)
{
    const ProgramResult r = run({image_path(), "-t", file("boot.m2v", stream_bytes(STREAM_BYTES_MINIMUM + 14, 7)), "-m",
                                 bitmap("menu.bmp", SampleLogo::Gradient, 720, 576), "-b", file("block.bin", {8})});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "width: 720, height: 576\n");
    EXPECT_EQ(r.err, fatal + "nothing was written to " + image_path() + "\n");
    EXPECT_EQ(read_file_bytes(image_path()), make_image(chunks, "V1.0"));
    EXPECT_TRUE(fs::is_empty(dir.file("tmp")));
}

TEST_F(WithoutParameterFiles, ConvertOnlyEndsAtTheFirstBitmapWithCodeOne)
{
    const ProgramResult r = run({"-c", bitmap("a.bmp", SampleLogo::Gradient, 720, 576),
                                 bitmap("b.bmp", SampleLogo::Gradient, 720, 576)});
    EXPECT_EQ(r.exit_code, 1);
    // A single size line shows that b.bmp was not reached. A missing parameter file ends the whole
    // run, whereas a picture of the wrong size lets convert-only mode go on to the next name.
    EXPECT_EQ(r.out, "width: 720, height: 576\n");
    EXPECT_EQ(r.err, fatal);
    EXPECT_FALSE(fs::exists(dir.file("pics/a.m2v")));
    EXPECT_FALSE(fs::exists(dir.file("pics/b.m2v")));
}

TEST(SampleLogoBitmaps, AreMadeByInsignioImage)
{
    TempDir dir;
    const fs::path tool = fs::path(INSIGNIO_BIN_DIR) / "insignio-image";
    const ProgramResult r = run_program(tool, {"bitmap", dir.file("card.bmp").string(), "card", "720x480"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // The tool's file must match, byte for byte, the bitmap that the tests build in memory from
    // the same sample picture.
    EXPECT_EQ(read_file_bytes(dir.file("card.bmp")), make_bmp24(720, 480, sample_logo(SampleLogo::TestCard, 720, 480)));
    // Each pair breaks one rule: an unknown picture name, a missing height, a height of zero, a
    // width that is too large, and a third dimension. All must give exit code 2 and leave no file
    // behind.
    for (const std::vector<std::string>& wrong : {std::vector<std::string>{"photo", "720x576"},
                                                  std::vector<std::string>{"card", "720"},
                                                  std::vector<std::string>{"card", "720x0"},
                                                  std::vector<std::string>{"card", "4097x576"},
                                                  std::vector<std::string>{"card", "720x576x3"}}) {
        const ProgramResult bad = run_program(tool, {"bitmap", dir.file("x.bmp").string(), wrong[0], wrong[1]});
        EXPECT_EQ(bad.exit_code, 2) << wrong[0] << " " << wrong[1];
        EXPECT_FALSE(fs::exists(dir.file("x.bmp")));
    }
}

}  // namespace
