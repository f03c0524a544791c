// What a run writes through the built insignio: never one of its own files,
// never a chunk the image lacks, never a stream larger than its room; each
// refusal leaves every file as it was.

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <regex>

#include "app/command_line.h"
#include "media/png_file.h"
#include "tests/support/firmware_files.h"
#include "tests/support/picture_files.h"
#include "tests/support/stream_check.h"
#include "tests/support/test_files.h"

namespace {

namespace fs = std::filesystem;

const fs::path INSIGNIO = fs::path(INSIGNIO_BIN_DIR) / "insignio";

// Indexes into standard_chunks().
constexpr size_t BOOT = 1, RADIO = 3, BLOCK = 5, LANG = 6, DB = 7;

using Snapshot = std::map<std::string, std::vector<uint8_t>>;

// Every file and folder below FOLDER with its bytes (links as themselves).
Snapshot snapshot(const fs::path& folder)
{
    Snapshot files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(entry.path(), folder).string();
        files[name] = entry.is_regular_file() && !entry.is_symlink() ? read_file_bytes(entry.path())
                                                                     : std::vector<uint8_t>{};
    }
    return files;
}

// 720 x 576 pixels of random colours: no stream of a few tens of kilobytes
// holds them.
std::vector<Rgb> noise_picture()
{
    std::mt19937 random(21);
    std::vector<Rgb> pixels(720 * 576);
    for (Rgb& pixel : pixels)
        pixel = {static_cast<uint8_t>(random()), static_cast<uint8_t>(random()), static_cast<uint8_t>(random())};
    return pixels;
}

// A photographer's folder: a large photograph boot.png, a logo-sized
// boot.bmp, two pictures both called logo.bmp in folders a and b, block
// data, and the firmware image.
class FilesOfARun : public testing::Test {
protected:
    FilesOfARun()
    {
        fs::create_directories(photos / "a");
        fs::create_directories(photos / "b");
        RgbPicture photo;
        photo.width = 1000;
        photo.height = 660;
        photo.rgb.assign(static_cast<size_t>(photo.width) * photo.height * 3, 90);
        EXPECT_TRUE(WritePng((photos / "boot.png").string(), photo));
        const std::vector<uint8_t> logo = make_bmp24(720, 576, flat_picture(720, 576, {200, 120, 40}));
        for (const char* name : {"boot.bmp", "a/logo.bmp", "b/logo.bmp"})
            write_file_bytes(photos / name, logo);
        write_file_bytes(photos / "block.bin", pattern_bytes(20, 5));
        write_file_bytes(image, make_image(standard_chunks(), "V1.0"));
    }
    ProgramResult run(const std::vector<std::string>& args) { return run_program(INSIGNIO, args, photos); }
    std::string in_photos(const std::string& name) const { return (fs::canonical(photos) / name).string(); }

    TempDir dir;
    const fs::path photos = dir.file("photos");
    const fs::path image = photos / "fw.abs";
};

// Each clash is found before anything is written: not even the preview folder
// is made.
TEST_F(FilesOfARun, FileThatWouldBeWrittenOverIsAUsageError)
{
    fs::create_directory_symlink(".", photos / "here");
    const std::string fw = image.string();
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {"PreviewOverTheBootLogo",
         {fw, "-t", "boot.png", "--fit", "crop", "--preview", "."},
         "the preview './boot.png' of the boot logo would replace the boot logo '" + in_photos("boot.png") +
             "', which this run reads"},
        {"PreviewOverThePicture",
         {"-c", "boot.png", "--preview", "."},
         "the preview './boot.png' of the picture 'boot.png' would replace the picture 'boot.png', which this run "
         "reads"},
        {"PreviewOverThePictureThroughALinkedFolder",
         {"-c", "boot.png", "--preview", "here"},
         "the preview 'here/boot.png' of the picture 'boot.png' would replace the picture 'boot.png', which this "
         "run reads"},
        {"TwoPicturesMakingOneStream",
         {"-c", "boot.bmp", "boot.png"},
         "the stream 'boot.m2v' of the picture 'boot.bmp' and the stream 'boot.m2v' of the picture 'boot.png' "
         "would be the same file"},
        {"TwoPicturesMakingOnePreviewInAFolderNotYetMade",
         {"-c", "a/logo.bmp", "b/logo.bmp", "--preview", "pv"},
         "the preview 'pv/logo.png' of the picture 'a/logo.bmp' and the preview 'pv/logo.png' of the picture "
         "'b/logo.bmp' would be the same file"},
        {"ImageAsItsOwnDataFile",
         {fw, "-b", "fw.abs"},
         "the image '" + fw + "' would replace the block data file '" + in_photos("fw.abs") +
             "', which this run reads"},
        {"CopyOfOneImageOverAnother",
         {fw, fw + ".abs", "-b", "block.bin", "--suffix=.abs"},
         "the copy '" + in_photos("fw.abs.abs") + "' kept of the image '" + fw + "' and the image '" + fw +
             ".abs' would be the same file"},
        {"CopyOfTheImageOverItsDataFile",
         {fw, "-b", "fw.abs.bin", "--backup=simple", "--suffix", ".bin"},
         "the copy '" + in_photos("fw.abs.bin") + "' kept of the image '" + fw + "' would replace the block data file '" +
             in_photos("fw.abs.bin") + "', which this run reads"},
        {"NothingToWrite",
         {fw, "--best"},
         "nothing to write into '" + fw + "' (name a logo or data file: -t, -m, -r, -b, -d or -db)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Snapshot before = snapshot(dir.path());
        const ProgramResult r = run(c.args);
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "insignio: " + c.error + "\nTry 'insignio --help' for more information.\n");
        EXPECT_EQ(snapshot(dir.path()), before);
    }
}

// A preview an earlier run wrote is no input of this one: it is replaced.
TEST_F(FilesOfARun, PreviewOfAnEarlierRunIsReplaced)
{
    for (int run_number = 0; run_number < 2; ++run_number) {
        const ProgramResult r = run({"-c", "a/logo.bmp", "--preview", "pv"});
        EXPECT_EQ(r.exit_code, 0) << r.err;
    }
    EXPECT_EQ(read_png(photos / "pv/logo.png").width, 768);
}

// A file named for a chunk the image does not have fails the update before
// anything is encoded; the image and every file stay as they were.
TEST_F(FilesOfARun, FileForAChunkTheImageLacksFailsTheUpdate)
{
    const struct {
        size_t chunk;
        const char* option;
        const char* file;
        const char* message;
        const char* kind;
    } cases[] = {
        {BLOCK, "-b", "block.bin", "Update block data fail", "block data"},
        {LANG, "-d", "block.bin", "Update default language fail", "default language"},
        {DB, "-db", "block.bin", "Update default database fail", "default database"},
        {BOOT, "-t", "boot.bmp", "Update boot logo fail", "boot logo"},
        {RADIO, "-r", "boot.bmp", "Update radio logo fail", "radio logo"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        std::vector<TestChunk> chunks = standard_chunks();
        chunks.erase(chunks.begin() + static_cast<ptrdiff_t>(c.chunk));
        write_file_bytes(image, make_image(chunks, "V1.0"));
        const Snapshot before = snapshot(dir.path());
        const ProgramResult r = run({image.string(), c.option, c.file, "--preview", "pv"});
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, std::string(c.message) + "\n" + image.string() + " has no " + c.kind +
                             " chunk\nnothing was written to " + image.string() + "\n");
        fs::remove(photos / "pv");
        EXPECT_EQ(snapshot(dir.path()), before);
    }
}

// A picture whose last attempt is still larger than the room is not
// converted: no stream and no preview of it; the other pictures still are.
TEST_F(FilesOfARun, ConvertOnlyStreamThatDoesNotFitIsAFailure)
{
    write_file_bytes(photos / "noise.bmp", make_bmp24(720, 576, noise_picture()));
    const ProgramResult r = run({"-c", "noise.bmp", "boot.bmp", "--preview", "pv"});
    EXPECT_EQ(r.exit_code, 1);
    std::smatch found;
    const std::regex line("Convert boot logo fail\n" + in_photos("noise.bmp") +
                          ": ([0-9]{2},[0-9]{3}) bytes do not fit a room of 30,592 bytes\n");
    ASSERT_TRUE(std::regex_search(r.err, found, line)) << r.err;
    EXPECT_GT(std::stoi(std::regex_replace(found[1].str(), std::regex(","), "")), 30592);
    EXPECT_FALSE(fs::exists(photos / "noise.m2v"));
    EXPECT_FALSE(fs::exists(photos / "pv/noise.png"));
    EXPECT_TRUE(fs::exists(photos / "pv/boot.png"));
    EXPECT_NE(r.out.find("convert" + in_photos("boot.bmp") + "ГОТОВО!!\n"), std::string::npos) << r.out;
    const DecodeResult decoded = decode_with_ffmpeg(photos / "boot.m2v", PictureLayout{720, 576, 1});
    EXPECT_EQ(decoded.exit_code, 0) << decoded.errors;
    for (const fs::directory_entry& entry : fs::directory_iterator(photos))
        EXPECT_EQ(entry.path().filename().string().find(".insignio-"), std::string::npos) << entry.path();
}

// --room moves the aim both ways: the noise fits a larger room, a flat
// picture does not fit one of 100 bytes.
TEST_F(FilesOfARun, RoomOptionSetsTheRoomOfConvertOnlyStreams)
{
    write_file_bytes(photos / "noise.bmp", make_bmp24(720, 576, noise_picture()));
    const ProgramResult large = run({"-c", "noise.bmp", "--room", "400000"});
    EXPECT_EQ(large.exit_code, 0) << large.err;
    const std::vector<uint8_t> stream = read_file_bytes(photos / "noise.m2v");
    EXPECT_GT(stream.size(), 30592u);
    EXPECT_LE(stream.size(), 400000u);
    const DecodeResult decoded = decode_with_ffmpeg(photos / "noise.m2v", PictureLayout{720, 576, 1});
    EXPECT_EQ(decoded.exit_code, 0) << decoded.errors;

    const ProgramResult small = run({"-c", "boot.bmp", "--room", "100"});
    EXPECT_EQ(small.exit_code, 1);
    EXPECT_TRUE(std::regex_search(small.err, std::regex(in_photos("boot.bmp") +
                                                        ": [0-9,]+ bytes do not fit a room of 100 bytes\n$")))
        << small.err;
    EXPECT_FALSE(fs::exists(photos / "boot.m2v"));
}

}  // namespace
