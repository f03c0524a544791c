// The command line through the built insignio: whole arguments with spaces
// and non-ASCII bytes, usage errors that touch nothing, relative names, every
// picture of convert-only mode, help and version, and the console's
// character set.

#include <unistd.h>

#include <gtest/gtest.h>

#include <map>

#include "app/command_line.h"
#include "app/version.h"
#include "media/picture_file.h"
#include "tests/support/firmware_files.h"
#include "tests/support/picture_files.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/stream_check.h"
#include "tests/support/test_files.h"

namespace {

namespace fs = std::filesystem;

const fs::path INSIGNIO = fs::path(INSIGNIO_BIN_DIR) / "insignio";

// Indexes into ready_logo_chunks().
constexpr size_t BOOT = 1, MENU = 2, BLOCK = 5;

// What the encoder writes on standard error for one encoding of a 720 x 576
// picture: a mark per row of macroblocks.
const std::string PROGRESS_576 = "Encoding frame 0 " + std::string(576 / 16, '.') + "\n";
// The converter's line on standard output for a 720 x 576 bitmap.
const std::string BITMAP_576 = "width: 720, height: 576\n";

std::string usage_error(const std::string& line)
{
    return "insignio: " + line + "\n\n" + UsageText();
}

using Snapshot = std::map<std::string, std::vector<uint8_t>>;

// Every file below FOLDER with its bytes, by path relative to FOLDER.
Snapshot snapshot(const fs::path& folder)
{
    Snapshot files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(entry.path(), folder).string();
        files[name] = entry.is_regular_file() ? read_file_bytes(entry.path()) : std::vector<uint8_t>{};
    }
    return files;
}

struct Row {
    const char* name;
    std::vector<std::string> args;
    int exit_code;
    std::string out;
    std::string err;
};

// A folder with a space and one with non-ASCII letters in its name, holding
// the firmware image, two ready streams, block data and five bitmaps.
class CommandLine : public testing::Test {
protected:
    CommandLine()
    {
        environment.unset("LANG").unset("LC_CTYPE").set("LC_ALL", "C.UTF-8");
        fs::create_directories(files);
        write_image();
        write_file_bytes(files / "лого boot.m2v", boot_stream);
        write_file_bytes(files / "Menu \"1\".M2V", menu_stream);
        write_file_bytes(files / "block.bin", block);
        for (const std::string& name : PICTURES)
            write_file_bytes(files / name, make_bmp24(720, 576, flat_picture(720, 576, {200, 120, 40})));
    }

    void write_image() { write_file_bytes(image, make_image(chunks, "V2.0")); }
    std::vector<uint8_t> image_with(size_t index, const std::vector<uint8_t>& payload) const
    {
        std::vector<TestChunk> expected = chunks;
        expected[index].payload = payload;
        return make_image(expected, "V2.0");
    }
    // The name of FILE relative to the program's folder.
    static std::string from_program_folder(const fs::path& file)
    {
        return fs::relative(file, fs::canonical(INSIGNIO_BIN_DIR)).string();
    }
    ProgramResult run(const std::vector<std::string>& args, const fs::path& working_dir)
    {
        return run_program(INSIGNIO, args, working_dir);
    }
    // Runs each row in WORKING_DIR and checks its code and both streams byte
    // for byte; a row with exit code 2 must leave every file as it was.
    void expect_rows(const std::vector<Row>& rows, const fs::path& working_dir)
    {
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            const Snapshot before = snapshot(dir.path());
            const ProgramResult r = run(row.args, working_dir);
            EXPECT_EQ(r.exit_code, row.exit_code);
            EXPECT_EQ(r.out, row.out);
            EXPECT_EQ(r.err, row.err);
            if (row.exit_code == 2) {
                EXPECT_EQ(snapshot(dir.path()), before);
            }
        }
    }

    const std::vector<std::string> PICTURES = {"a.bmp", "b.BMP", "с пробелом.bmp", "d.bmp", "e.bmp"};
    ScopedEnvironment environment;
    TempDir dir;
    const fs::path files = dir.file("my folder") / "прошивка ünï";
    const fs::path image = files / "fw 1.abs";
    std::vector<TestChunk> chunks = ready_logo_chunks();
    const std::vector<uint8_t> boot_stream = stream_bytes(5600, 71);
    const std::vector<uint8_t> menu_stream = stream_bytes(5500, 72);
    const std::vector<uint8_t> block = pattern_bytes(20, 73);
};

TEST_F(CommandLine, UsageErrorsHelpAndVersion)
{
    const std::string fw = image.string();
    const std::string boot = (files / "лого boot.m2v").string();
    const std::string hint = " (an image name ends in .bin or .abs)";
    expect_rows(
        {
            {"ShortHelp", {"-h"}, 0, UsageText(), ""},
            {"LongHelp", {"--help"}, 0, UsageText(), ""},
            {"HelpInAnyCase", {"--Help"}, 0, UsageText(), ""},
            {"HelpAfterAJob", {fw, "-t", boot, "--help"}, 0, UsageText(), ""},
            {"Version", {"--version"}, 0, std::string(VERSION_LINE) + "\n", ""},
            {"UnknownOption", {fw, "-x", "card.bmp", "-b", "block.bin"}, 2, "", usage_error("unknown option -x")},
            {"UnknownLongOption", {fw, "--boot", boot}, 2, "", usage_error("unknown option --boot")},
            {"ValueMissingAtTheEnd", {fw, "-t"}, 2, "", usage_error("option -t needs a value (BOOT)")},
            {"ValueMissingBeforeAnOption", {fw, "-m", "-T", boot}, 2, "", usage_error("option -m needs a value (MENU)")},
            {"EmptyValue", {fw, "-t", ""}, 2, "", usage_error("option -t has an empty value")},
            {"OptionTwice", {fw, "-t", boot, "-t", boot}, 2, "", usage_error("option -t is given twice")},
            {"StrayWord", {"fw.img", "-t", "x.bmp"}, 2, "", usage_error("unexpected word 'fw.img'" + hint)},
            {"StrayWordWithASpace", {fw, "-t", boot, "лого menu.m2v"}, 2, "",
             usage_error("unexpected word 'лого menu.m2v'" + hint)},
            {"StrayWordWithALineBreak", {"fw\n.img"}, 2, "", usage_error("unexpected word 'fw\\n.img'" + hint)},
            {"TwoImages", {fw, "b.BIN"}, 2, "", usage_error("two images named, '" + fw + "' and 'b.BIN'")},
            {"ConvertWithoutPictures", {"-c"}, 2, "", usage_error("-c needs the pictures to convert")},
            {"ConvertWithAnImage", {fw, "-c", "a.bmp"}, 2, "",
             usage_error("-c converts pictures and updates no image, but the image '" + fw + "' is named")},
            {"ConvertWithALogoOption", {"-c", "-t", "a.bmp"}, 2, "",
             usage_error("option -t updates an image and cannot go with -c")},
            {"WordBeforeConvert", {"a.bmp", "-c", "b.BMP"}, 2, "", usage_error("unexpected word 'a.bmp'" + hint)},
        },
        files);
}

TEST_F(CommandLine, BatchUpdatesWithWholeWordsAndRelativeNames)
{
    const std::string menu = (files / "Menu \"1\".M2V").string();
    const struct {
        Row row;
        fs::path working_dir;
        size_t chunk;
        std::vector<uint8_t> payload;
    } cases[] = {
        {{"PathsWithSpacesQuotesAndNonAscii", {image.string(), "-T", (files / "лого boot.m2v").string()}, 0,
          "boot   " + (files / "лого boot.m2v").string() + "   5,600 of 6,016 bytes\n", ""},
         dir.path(), BOOT, boot_stream},
        {{"QuotesBelongToTheName", {image.string(), "-m", menu}, 0, "menu   " + menu + "   5,500 of 6,016 bytes\n", ""},
         dir.path(), MENU, menu_stream},
        {{"RelativeToTheWorkingDirectory", {"fw 1.abs", "-t", "лого boot.m2v"}, 0,
          "boot   " + (files / "лого boot.m2v").string() + "   5,600 of 6,016 bytes\n", ""},
         files, BOOT, boot_stream},
        {{"RelativeToTheProgramFolder",
          {from_program_folder(image), "-b", from_program_folder(files / "block.bin")},
          0,
          "blockdata   " + fs::canonical(INSIGNIO_BIN_DIR).string() + "/" + from_program_folder(files / "block.bin") +
              "   20 of 384 bytes\n",
          ""},
         dir.path(), BLOCK, block},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row.name);
        write_image();
        const ProgramResult r = run(c.row.args, c.working_dir);
        EXPECT_EQ(r.exit_code, c.row.exit_code);
        EXPECT_EQ(r.out, c.row.out);
        EXPECT_EQ(r.err, c.row.err);
        EXPECT_EQ(read_file_bytes(image), image_with(c.chunk, c.payload));
    }
}

// A relative name found in neither folder: the update stops at the missing
// image and changes nothing.
TEST_F(CommandLine, RelativeNameInNeitherFolderStopsTheUpdate)
{
    const ProgramResult r = run({"fw 1.abs", "-t", "лого boot.m2v"}, dir.path());
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.starts_with("can't recognize binary file\n")) << r.err;
    EXPECT_EQ(read_file_bytes(image), make_image(chunks, "V2.0"));
}

TEST_F(CommandLine, ConvertOnlyConvertsAllFivePicturesInOrderBesideThemselves)
{
    std::vector<std::string> args{"-c"};
    args.insert(args.end(), PICTURES.begin(), PICTURES.end());
    const ProgramResult r = run(args, files);
    EXPECT_EQ(r.exit_code, 0);
    std::string out;
    std::string err;
    for (const std::string& picture : PICTURES) {
        out += BITMAP_576 + "convert" + (fs::canonical(files) / picture).string() + "ГОТОВО!!\n";
        err += PROGRESS_576;
    }
    EXPECT_EQ(r.out, out);
    EXPECT_EQ(r.err, err);
    for (const char* stream : {"a.m2v", "b.m2v", "с пробелом.m2v", "d.m2v", "e.m2v"}) {
        SCOPED_TRACE(stream);
        const DecodeResult decoded = decode_with_ffmpeg(files / stream, PictureLayout{720, 576, 1});
        EXPECT_EQ(decoded.exit_code, 0) << decoded.errors;
        EXPECT_EQ(decoded.frames.size(), 1u);
    }
}

// The picture named relative to the program folder gets its stream beside it.
TEST_F(CommandLine, ConvertOnlyOfAPictureFromTheProgramFolder)
{
    const std::string name = from_program_folder(files / "a.bmp");
    const ProgramResult r = run({"-c", name}, dir.path());
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, BITMAP_576 + "convert" + fs::canonical(INSIGNIO_BIN_DIR).string() + "/" + name + "ГОТОВО!!\n");
    EXPECT_EQ(r.err, PROGRESS_576);
    EXPECT_TRUE(fs::exists(files / "a.m2v"));
}

// A picture that is not converted gets, after the program's own lines, one
// line naming the file and the reason; no temporary file stays beside it.
TEST_F(CommandLine, ConvertOnlyFailuresNameTheFileAndTheReason)
{
    const std::string folder = fs::canonical(files).string() + "/";
    fs::create_directory(files / "folder.bmp");
    write_file_bytes(files / "text.bmp", std::string("no picture here, only some words"));
    fs::create_directory(files / "d.m2v");
    const std::string sizeBox = "Width: 0, Height: 0\nError: bitmap size error!\n";
    const std::string notAPicture =
        "not a picture in a format the program reads (" + PictureFormatsText() + ")";
    expect_rows(
        {
            {"MissingPicture", {"-c", "missing.bmp"}, 1, "Error: open file " + folder + "missing.bmp failed!\n",
             sizeBox + "Convert boot logo fail\n" + folder + "missing.bmp: No such file or directory\n"},
            {"FolderNamedAsAPicture", {"-c", "folder.bmp"}, 1, "Error: open file " + folder + "folder.bmp failed!\n",
             sizeBox + "Convert boot logo fail\n" + folder + "folder.bmp: Is a directory\n"},
            {"NotAPicture", {"-c", "text.bmp"}, 1, "Error: " + notAPicture + "!\n",
             sizeBox + "Convert boot logo fail\n" + folder + "text.bmp: " + notAPicture + "\n"},
            {"StreamThatCannotBeWritten", {"-c", "a.bmp", "d.bmp"}, 1,
             BITMAP_576 + "convert" + folder + "a.bmp" + "ГОТОВО!!\n" + BITMAP_576,
             PROGRESS_576 + PROGRESS_576 + "Convert menu logo fail\n" + folder + "d.m2v: Is a directory\n"},
        },
        files);
    for (const fs::directory_entry& entry : fs::directory_iterator(files))
        EXPECT_EQ(entry.path().filename().string().find(".insignio-"), std::string::npos) << entry.path();
    EXPECT_TRUE(fs::is_directory(files / "d.m2v"));
}

// Permissions do not stop root: these rows need another user.
TEST_F(CommandLine, ConvertOnlyPermissionFailuresNameTheFile)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "run as root, whom file permissions do not stop";
    const std::string folder = fs::canonical(files).string() + "/";
    fs::permissions(files / "a.bmp", fs::perms::none);
    const fs::path locked = files / "locked";
    fs::create_directory(locked);
    write_file_bytes(locked / "b.bmp", make_bmp24(720, 576, flat_picture(720, 576, {200, 120, 40})));
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    expect_rows(
        {
            {"UnreadablePicture", {"-c", "a.bmp"}, 1, "Error: open file " + folder + "a.bmp failed!\n",
             "Width: 0, Height: 0\nError: bitmap size error!\nConvert boot logo fail\n" + folder +
                 "a.bmp: Permission denied\n"},
            {"FolderThatCannotBeWritten", {"-c", "locked/b.bmp"}, 1, BITMAP_576,
             PROGRESS_576 + "Convert boot logo fail\n" + folder + "locked: Permission denied\n"},
        },
        files);
    fs::permissions(locked, fs::perms::owner_all);
    EXPECT_EQ(std::distance(fs::directory_iterator(locked), fs::directory_iterator()), 1);
}

// The stream is written only once it is whole: a run that fails (here the
// parameter file is missing beside a copy of the program) leaves the .m2v
// already beside the picture as it was.
TEST_F(CommandLine, ConvertOnlyThatFailsLeavesTheEarlierStreamAsItWas)
{
    const fs::path lone = dir.file("lone");
    fs::create_directory(lone);
    fs::copy_file(INSIGNIO, lone / "insignio");
    write_file_bytes(files / "a.m2v", boot_stream);
    const ProgramResult r = run_program(lone / "insignio", {"-c", "a.bmp"}, files);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("pal.par"), std::string::npos) << r.err;
    EXPECT_EQ(read_file_bytes(files / "a.m2v"), boot_stream);
    for (const fs::directory_entry& entry : fs::directory_iterator(files))
        EXPECT_EQ(entry.path().filename().string().find(".insignio-"), std::string::npos) << entry.path();
}

// The done word follows the locale's character set; the file name is written
// as the bytes it has on the disk.
class ConsoleCharset : public CommandLine {
protected:
    std::string convert_under(const std::string& locale)
    {
        ScopedEnvironment environment;
        environment.set("LC_ALL", locale);
        const ProgramResult r = run({"-c", "с пробелом.bmp"}, files);
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.err, PROGRESS_576);
        return r.out;
    }
    const std::string line_start = BITMAP_576 + "convert" + (fs::canonical(files) / "с пробелом.bmp").string();
};

TEST_F(ConsoleCharset, Utf8UnderUtf8AndTheCLocale)
{
    EXPECT_EQ(convert_under("C.UTF-8"), line_start + "ГОТОВО!!\n");
    EXPECT_EQ(convert_under("C"), line_start + "ГОТОВО!!\n");
    EXPECT_EQ(convert_under("POSIX"), line_start + "ГОТОВО!!\n");
}

// The locale is made for the test in a folder of its own (LOCPATH).
TEST_F(ConsoleCharset, Windows1251UnderACp1251Locale)
{
    const fs::path locales = dir.file("locales");
    fs::create_directory(locales);
    const ProgramResult made =
        run_program("/usr/bin/localedef", {"-i", "ru_RU", "-f", "CP1251", (locales / "ru_RU.CP1251").string()});
    if (made.exit_code != 0)
        GTEST_SKIP() << "localedef cannot make ru_RU.CP1251 here (the locales package's ru_RU and CP1251 "
                        "sources are needed): "
                     << made.err;
    environment.set("LOCPATH", locales.string());
    EXPECT_EQ(convert_under("ru_RU.CP1251"), line_start + "\xC3\xCE\xD2\xCE\xC2\xCE!!\n");
}

}  // namespace
