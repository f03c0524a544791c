// Batch updates and the other command-line modes, run through the built program.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/firmware_files.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/stream_check.h"
#include "tests/support/test_files.h"

namespace {

// Starts the built insignio as a child process and compares its exit code, its output and the
// image's bytes with what is expected. The fixture's chunk list is the model: it gives the image
// on disk before the run, and a copy with changed payloads gives the image wanted afterwards, so
// headers and untouched chunks are checked along with the new data. A failed update has to leave
// the image's bytes as they were. The tests outside the fixture cover help, a missing image name
// and convert-only mode, which work without a firmware image.
const std::filesystem::path INSIGNIO = std::filesystem::path(INSIGNIO_BIN_DIR) / "insignio";

// Indexes into standard_chunks().
constexpr size_t BOOT = 1, MENU = 2, RADIO = 3, BLOCK = 5, LANG = 6, DB = 7;

class BatchUpdate : public testing::Test {
protected:
    BatchUpdate() { write_image(); }
    void write_image() { write_file_bytes(image_path(), make_image(chunks, "V1.0")); }
    // Logo rooms that hold the ready streams of stream_bytes().
    void use_ready_logo_rooms()
    {
        chunks = ready_logo_chunks();
        write_image();
    }
    std::string image_path() const { return dir.file("fw.abs").string(); }
    std::string make_file(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        write_file_bytes(dir.file(name), bytes);
        return dir.file(name).string();
    }
    ProgramResult run(const std::vector<std::string>& args) { return run_program(INSIGNIO, args, dir.path()); }

    TempDir dir;
    std::vector<TestChunk> chunks = standard_chunks();
};

TEST_F(BatchUpdate, WritesDataFilesAndReadyStreamsByteExact)
{
    use_ready_logo_rooms();
    const std::vector<uint8_t> boot = stream_bytes(5800, 31);
    const std::vector<uint8_t> radio = stream_bytes(READY_LOGO_ROOM - 128, 32);
    const std::vector<uint8_t> block = pattern_bytes(17, 33);
    const std::vector<uint8_t> lang = pattern_bytes(200, 34);
    const ProgramResult r = run({image_path(), "-t", make_file("boot.m2v", boot), "-R", make_file("RADIO.M2V", radio),
                                 "-b", make_file("block.bin", block), "-d", make_file("lang.txt", lang), "-db",
                                 make_file("chan.df2", {})});
    EXPECT_EQ(r.exit_code, 0);
    // One line per chunk written: kind, file, bytes used of the room, in columns.
    const std::string d = dir.path().string();
    EXPECT_EQ(r.out, "boot        " + d + "/boot.m2v    5,800 of 6,016 bytes\n"
                     "radio       " + d + "/RADIO.M2V   6,016 of 6,016 bytes\n"
                     "blockdata   " + d + "/block.bin   17 of 384 bytes\n"
                     "lang        " + d + "/lang.txt    200 of 384 bytes\n"
                     "db          " + d + "/chan.df2    0 of 384 bytes\n");
    EXPECT_EQ(r.err, "");
    std::vector<TestChunk> expected = chunks;
    expected[BOOT].payload = boot;
    expected[RADIO].payload = radio;
    expected[BLOCK].payload = block;
    expected[LANG].payload = lang;
    expected[DB].payload = {};
    EXPECT_EQ(read_file_bytes(image_path()), make_image(expected, "V1.0"));
    EXPECT_EQ(read_file_bytes(dir.file("boot.m2v")), boot);
    EXPECT_EQ(read_file_bytes(dir.file("RADIO.M2V")), radio);
}

// The summary tells a chunk that held exactly its new payload already: the
// same files again change nothing, replace no file and say "(unchanged)" on
// every line; a changed data file is written among unchanged chunks; a dry
// run writes no chunk.
TEST_F(BatchUpdate, ChunksThatAlreadyHeldTheirPayloadAreReportedUnchanged)
{
    use_ready_logo_rooms();
    const std::string boot = make_file("boot.m2v", stream_bytes(5800, 31));
    const std::string lang = make_file("lang.txt", pattern_bytes(200, 34));
    const std::vector<std::string> job = {image_path(), "-t", boot, "-d", lang};
    const std::string d = dir.path().string();
    const struct {
        const char* what;
        std::vector<uint8_t> lang;
        std::vector<std::string> options;
        std::string out;
        bool replaced;
    } runs[] = {
        {"first", pattern_bytes(200, 34), {},
         "boot   " + d + "/boot.m2v   5,800 of 6,016 bytes\nlang   " + d + "/lang.txt   200 of 384 bytes\n", true},
        {"again", pattern_bytes(200, 34), {},
         "boot   " + d + "/boot.m2v   5,800 of 6,016 bytes (unchanged)\nlang   " + d +
             "/lang.txt   200 of 384 bytes (unchanged)\n",
         false},
        {"dry run of a new language file", pattern_bytes(201, 35), {"-n"},
         "boot   " + d + "/boot.m2v   5,800 of 6,016 bytes (not written)\nlang   " + d +
             "/lang.txt   201 of 384 bytes (not written)\n",
         false},
        {"new language file", pattern_bytes(201, 35), {},
         "boot   " + d + "/boot.m2v   5,800 of 6,016 bytes (unchanged)\nlang   " + d + "/lang.txt   201 of 384 bytes\n",
         true},
    };
    for (const auto& c : runs) {
        SCOPED_TRACE(c.what);
        write_file_bytes(lang, c.lang);
        struct stat before {};
        ASSERT_EQ(stat(image_path().c_str(), &before), 0);
        const std::vector<uint8_t> bytes_before = read_file_bytes(image_path());
        std::vector<std::string> args = job;
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ProgramResult r = run(args);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.out, c.out);
        struct stat after {};
        ASSERT_EQ(stat(image_path().c_str(), &after), 0);
        EXPECT_EQ(after.st_ino != before.st_ino, c.replaced);
        EXPECT_EQ(read_file_bytes(image_path()) != bytes_before, c.replaced);
    }
    std::vector<TestChunk> expected = chunks;
    expected[BOOT].payload = stream_bytes(5800, 31);
    expected[LANG].payload = pattern_bytes(201, 35);
    EXPECT_EQ(read_file_bytes(image_path()), make_image(expected, "V1.0"));
    const DecodeResult decoded = decode_with_ffmpeg(boot, {720, 480, 1});
    EXPECT_EQ(decoded.frames.size(), 1u) << decoded.errors;
}

TEST_F(BatchUpdate, RelativeNamesAreTakenFromTheProgramFolder)
{
    use_ready_logo_rooms();
    const std::vector<uint8_t> menu = stream_bytes(STREAM_BYTES_MINIMUM + 4, 41);
    make_file("menu.m2v", menu);
    const std::string relative =
        std::filesystem::relative(dir.path(), std::filesystem::canonical(INSIGNIO_BIN_DIR)).string() + "/";
    ASSERT_NE(relative.front(), '/');
    const ProgramResult r = run({relative + "fw.abs", "-m", relative + "menu.m2v"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::vector<TestChunk> expected = chunks;
    expected[MENU].payload = menu;
    EXPECT_EQ(read_file_bytes(image_path()), make_image(expected, "V1.0"));
}

TEST_F(BatchUpdate, RelativeNamesAreTakenFromTheWorkingDirectoryWhenNotInTheProgramFolder)
{
    use_ready_logo_rooms();
    const std::vector<uint8_t> menu = stream_bytes(STREAM_BYTES_MINIMUM + 4, 42);
    make_file("menu.m2v", menu);
    const ProgramResult r = run({"fw.abs", "-m", "menu.m2v"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::vector<TestChunk> expected = chunks;
    expected[MENU].payload = menu;
    EXPECT_EQ(read_file_bytes(image_path()), make_image(expected, "V1.0"));
}

// A logo chunk the image lacks is only a warning while no logo is asked for
// it; asked for, the update fails and the image stays as it was.
TEST_F(BatchUpdate, AbsentLogoChunkIsAWarningUnlessItsLogoIsAskedFor)
{
    chunks.erase(chunks.begin() + RADIO);
    write_image();
    const std::vector<uint8_t> before = read_file_bytes(image_path());
    const std::string lang = make_file("lang.txt", {2});
    const ProgramResult asked = run({image_path(), "-r", make_file("radio.m2v", stream_bytes(STREAM_BYTES_MINIMUM + 4, 3)), "-d", lang});
    EXPECT_EQ(asked.exit_code, 1);
    EXPECT_EQ(asked.out, "");
    EXPECT_EQ(asked.err, "Update radio logo fail\n" + image_path() + " has no radio logo chunk\nnothing was written to " +
                             image_path() + "\n");
    EXPECT_EQ(read_file_bytes(image_path()), before);

    const ProgramResult r = run({image_path(), "-d", lang});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "can't seek radio logo address\n");
    std::vector<TestChunk> expected = chunks;
    expected[LANG - 1].payload = {2};
    EXPECT_EQ(read_file_bytes(image_path()), make_image(expected, "V1.0"));
}

TEST_F(BatchUpdate, RejectedImageIsLeftByteIdentical)
{
    std::vector<uint8_t> bytes = make_image(chunks, "V1.0");
    // Offset 130 lies past the 128-byte header, so the header stays intact while the data no
    // longer matches its CRC. The message counts from one: index 7 is chunk 8.
    bytes[chunk_offset(chunks, DB) + 130] ^= 0xFF;
    write_file_bytes(image_path(), bytes);
    const ProgramResult r = run({image_path(), "-t", make_file("boot.m2v", {1}), "-b", make_file("block.bin", {2})});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "can't recognize binary file\n" + image_path() +
                         ": not a firmware image (chunk 8 at offset 0x1280: wrong CRC)\nnothing was written to " +
                         image_path() + "\n");
    EXPECT_EQ(read_file_bytes(image_path()), bytes);
}

// All or nothing: the block data done before the failure is not kept.
TEST_F(BatchUpdate, PayloadTooBigStopsTheUpdateLeavingTheImageAsItWas)
{
    // One byte too many: 512 - 127 = 385, while the room less the header is 384.
    const std::string lang = make_file("lang.txt", pattern_bytes(STANDARD_DATA_ROOM - 127, 1));
    const ProgramResult r = run({image_path(), "-b", make_file("block.bin", {7, 7}), "-d", lang, "-db",
                                 make_file("chan.df2", {8})});
    EXPECT_EQ(r.exit_code, 1);
    // The block data precedes the failing file, yet its line is absent too: the report must not
    // list chunks of an update that was given up.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "size is too big\nUpdate default language fail\n" + lang +
                         ": 385 bytes do not fit the chunk's room of 384 bytes\nnothing was written to " + image_path() +
                         "\n");
    EXPECT_EQ(read_file_bytes(image_path()), make_image(chunks, "V1.0"));
}

struct HugeFile {
    const char* option;
    const char* name;
    const char* message;
    const char* room;
};

// A data file or ready stream far larger than any room (a disk image named
// by mistake) is refused as one byte too many is, without being read into
// memory, and before a preview of it is made.
TEST_F(BatchUpdate, HugeFileIsRefusedUnread)
{
    for (const HugeFile& c : {HugeFile{"-b", "disk.img", "Update block data fail", "384"},
                              HugeFile{"-t", "disk.m2v", "Update boot logo fail", "896"}}) {
        SCOPED_TRACE(c.name);
        const std::string huge = dir.file(c.name).string();
        std::filesystem::resize_file(make_file(c.name, {}), uint64_t{4} << 30);
        const ProgramResult r = run({image_path(), c.option, huge, "--preview", "shown"});
        std::filesystem::remove(huge);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.err, "size is too big\n" + std::string(c.message) + "\n" + huge +
                             ": 4,294,967,296 bytes do not fit the chunk's room of " + c.room +
                             " bytes\nnothing was written to " + image_path() + "\n");
        EXPECT_LT(r.peak_kib, 256 * 1024);
        EXPECT_EQ(read_file_bytes(image_path()), make_image(chunks, "V1.0"));
        EXPECT_FALSE(std::filesystem::exists(dir.file("shown")));
    }
}

TEST_F(BatchUpdate, BitmapWithoutASizeStopsTheUpdate)
{
    // The signature alone marks the file as a bitmap. The header that would hold the width and
    // height is cut off, hence the 0 x 0 in the messages.
    const std::string boot = make_file("boot.bmp", {'B', 'M'});
    const ProgramResult r = run({image_path(), "-t", boot, "-m", make_file("menu.m2v", {1})});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "Error: bitmap file is truncated!\n");
    EXPECT_EQ(r.err, "Width: 0, Height: 0\nError: bitmap size error!\nConvert boot logo fail\n" + boot +
                         ": bitmap file is truncated\nnothing was written to " + image_path() + "\n");
    EXPECT_EQ(read_file_bytes(image_path()), make_image(chunks, "V1.0"));
}

// The file size limit makes the new image's write come up short: the image
// is left as it was.
TEST_F(BatchUpdate, FailedWriteIsReportedAsAFailure)
{
    // Ignoring XFSZ, which exec passes on, makes the oversized write fail with an error instead of
    // killing the process. The limit counts 512-byte blocks, so 4 allows 2048 bytes, less than the
    // image. The word after the script becomes $0, the program to run, and exec makes the exit
    // code the program's own.
    const ProgramResult r = run_program(
        "/bin/sh",
        {"-c", "trap '' XFSZ; ulimit -f 4; exec \"$0\" \"$@\"", INSIGNIO.string(), image_path(), "-b",
         make_file("block.bin", {1, 2, 3})},
        dir.path());
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "can't write binary file\n" + image_path() + ": File too large\nnothing was written to " +
                         image_path() + "\n");
    EXPECT_EQ(read_file_bytes(image_path()), make_image(chunks, "V1.0"));
}

TEST(CommandLineModes, HelpPrintsTheUsage)
{
    const ProgramResult r = run_program(INSIGNIO, {"--help"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_NE(r.out.find("Usage:"), std::string::npos);
    EXPECT_NE(r.out.find("Exit codes"), std::string::npos);
    EXPECT_EQ(r.err, "");
}

// The help and the version must reach their reader: with standard output on
// a full disk the programs fail with the reason instead of ending as done.
TEST(CommandLineModes, HelpAndVersionThatCannotBeWrittenAreAFailure)
{
    const std::filesystem::path encode = std::filesystem::path(INSIGNIO_BIN_DIR) / "insignio-encode";
    const struct {
        std::filesystem::path program;
        const char* option;
    } cases[] = {{INSIGNIO, "--help"}, {INSIGNIO, "--version"}, {encode, "--help"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program.filename().string() + " " + c.option);
        const ProgramResult r =
            run_program("/bin/sh", {"-c", "exec \"$0\" \"$1\" > /dev/full", c.program.string(), c.option});
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.err, c.program.filename().string() + ": cannot write the standard output: No space left on device\n");
    }
}

TEST(CommandLineModes, NoImageNamedGivesCodeTwo)
{
    ScopedEnvironment environment;
    environment.without_display();
    // Without an image name, both command lines lead to the dialog window, even the one that names
    // a logo. With no display to open it on, the program has to end with the usage text.
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, std::vector<std::string>{"-m", "m.bmp"}}) {
        const ProgramResult r = run_program(INSIGNIO, args);
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_NE(r.err.find("no display to open the dialog window on"), std::string::npos);
        EXPECT_NE(r.err.find("Usage:"), std::string::npos);
    }
}

TEST(CommandLineModes, ConvertOnlyReportsWhatItCannotConvert)
{
    TempDir dir;
    write_file_bytes(dir.file("a.bmp"), std::string("BM"));
    // Turning down x.txt does not end the run. The message calls a.bmp the menu logo because it is
    // the second name given.
    const ProgramResult r = run_program(INSIGNIO, {"-c", "x.txt", dir.file("a.bmp").string()}, dir.path());
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "x.txt not bmp file\nError: bitmap file is truncated!\n");
    EXPECT_EQ(r.err, "Width: 0, Height: 0\nError: bitmap size error!\nConvert menu logo fail\n" +
                         dir.file("a.bmp").string() + ": bitmap file is truncated\n");
    EXPECT_FALSE(std::filesystem::exists(dir.file("a.m2v")));
}

}  // namespace
