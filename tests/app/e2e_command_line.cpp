// The command line through the built insignio: whole arguments with spaces
// and non-ASCII bytes, usage errors that touch nothing, relative names, every
// picture of convert-only mode, help and version, and the console's
// character set.

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <optional>

#include "app/command_line.h"
#include "app/version.h"
#include "platform/text.h"
#include "media/picture_file.h"
#include "tests/support/firmware_files.h"
#include "tests/support/picture_files.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/stream_check.h"
#include "tests/support/test_files.h"
#include "tests/support/unprivileged_user.h"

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
    return "insignio: " + line + "\nTry 'insignio --help' for more information.\n";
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
    ProgramResult run(const std::vector<std::string>& args, const fs::path& working_dir)
    {
        return run_program(program_, args, working_dir);
    }
    // Runs each row in WORKING_DIR and checks its code and both streams byte
    // for byte; a row with exit code 2 must leave every file as it was.
    void expect_rows(const std::vector<Row>& rows, const fs::path& working_dir)
    {
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            const std::optional<Snapshot> before =
                row.exit_code == 2 ? std::optional(snapshot(dir.path())) : std::nullopt;
            const ProgramResult r = run(row.args, working_dir);
            EXPECT_EQ(r.exit_code, row.exit_code);
            EXPECT_EQ(r.out, row.out);
            EXPECT_EQ(r.err, row.err);
            if (before) {
                EXPECT_EQ(snapshot(dir.path()), *before);
            }
        }
    }

    const std::vector<std::string> PICTURES = {"a.bmp", "b.BMP", "с пробелом.bmp", "d.bmp", "e.bmp"};
    ScopedEnvironment environment;
    TempDir dir;
    fs::path program_ = INSIGNIO;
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
            {"TwoImagesAndNothingToWrite", {fw, "b.BIN"}, 2, "",
             usage_error("nothing to write into '" + fw + "' and 'b.BIN' (name a logo or data file: -t, -m, -r, "
                         "-b, -d or -db)")},
            {"FlagTwice", {fw, "-t", boot, "--best", "--BEST"}, 2, "", usage_error("option --best is given twice")},
            {"NtscTwice", {fw, "-t", boot, "--ntsc", "--ntsc"}, 2, "", usage_error("option --ntsc is given twice")},
            {"ConvertTwice", {"-c", "a.bmp", "-C", "a.bmp"}, 2, "", usage_error("option -c is given twice")},
            {"ValueTwiceInBothForms", {fw, "-t", boot, "--preview=pv", "--preview", "pv"}, 2, "",
             usage_error("option --preview is given twice")},
            {"UnknownFitModeAfterEquals", {fw, "-t", boot, "--fit=Squash"}, 2, "",
             usage_error("unknown fit mode 'squash' (letterbox, crop or stretch)")},
            {"FlagWithAValue", {fw, "-t", boot, "--ntsc=yes"}, 2, "", usage_error("option --ntsc takes no value")},
            {"OptionAfterTheEndOfOptions", {fw, "--", "-t", boot}, 2, "", usage_error("unexpected word '-t'" + hint)},
            {"DryRunOfConvertOnly", {"-c", "a.bmp", "--dry-run"}, 2, "",
             usage_error("option --dry-run is for the update of an image and cannot go with -c")},
            {"OneImageUnderTwoNames", {fw, "-t", boot, "../прошивка ünï/fw 1.abs"}, 2, "",
             usage_error("the image '" + fw + "' and the image '../прошивка ünï/fw 1.abs' would be the same file")},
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
        {{"NamesAfterTheEndOfOptions", {"-b", "block.bin", "--", "fw 1.abs"}, 0,
          "blockdata   " + (files / "block.bin").string() + "   20 of 384 bytes\n", ""},
         files, BLOCK, block},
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

// A portable folder: a copy of the program with its parameter file and some
// of the user's files beside it. A relative name is the working directory's
// file when there is one there, even when the program's folder has one of
// the same name, and the program folder's otherwise; a picture's stream goes
// beside the picture used.
TEST_F(CommandLine, RelativeNamesFromTheWorkingDirectoryFirstThenTheProgramFolder)
{
    const fs::path portable = dir.file("portable");
    fs::create_directory(portable);
    fs::copy_file(INSIGNIO, portable / "insignio");
    fs::copy_file(fs::path(INSIGNIO_BIN_DIR) / "pal.par", portable / "pal.par");
    const std::vector<uint8_t> other_block = pattern_bytes(30, 74);
    const std::vector<uint8_t> lang = pattern_bytes(10, 75);
    write_file_bytes(portable / "block.bin", other_block);
    write_file_bytes(portable / "lang.txt", lang);
    write_file_bytes(portable / "p.bmp", make_bmp24(720, 576, flat_picture(720, 576, {10, 20, 30})));
    const std::string folder = fs::canonical(files).string() + "/";
    const std::string programFolder = fs::canonical(portable).string() + "/";

    const ProgramResult update = run_program(portable / "insignio", {"fw 1.abs", "-b", "block.bin", "-d", "lang.txt"}, files);
    EXPECT_EQ(update.exit_code, 0);
    // The columns line up as a terminal shows them: "my folder/прошивка ünï/block.bin" is 32 characters
    // (52 bytes), "portable/lang.txt" 17, so the shorter name gets 15 spaces more than the three between.
    EXPECT_EQ(update.out, "blockdata   " + folder + "block.bin   20 of 384 bytes\n" + "lang        " + programFolder +
                              "lang.txt" + std::string(18, ' ') + "10 of 384 bytes\n");
    EXPECT_EQ(update.err, "");
    std::vector<TestChunk> expected = chunks;
    expected[BLOCK].payload = block;
    expected[BLOCK + 1].payload = lang;
    EXPECT_EQ(read_file_bytes(image), make_image(expected, "V2.0"));
    EXPECT_EQ(read_file_bytes(portable / "block.bin"), other_block);

    const ProgramResult convert = run_program(portable / "insignio", {"-c", "p.bmp"}, files);
    EXPECT_EQ(convert.exit_code, 0);
    EXPECT_EQ(convert.out, BITMAP_576 + "convert" + programFolder + "p.bmpГОТОВО!!\n");
    EXPECT_EQ(convert.err, PROGRESS_576);
    EXPECT_TRUE(fs::exists(portable / "p.m2v"));
    EXPECT_FALSE(fs::exists(files / "p.m2v"));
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
    // The program and its parameter files are copied where the test's user
    // may run them (a build below root's home is closed to others).
    const fs::path program = dir.file("program");
    fs::create_directory(program);
    for (const char* name : {"insignio", "pal.par", "ntsc.par"})
        fs::copy_file(INSIGNIO.parent_path() / name, program / name);
    program_ = program / "insignio";
    const UnprivilegedUser user({dir.path()});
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

// Images whose boot chunk has room for an encoded picture: two of one room,
// one of another and one without a boot logo chunk; and an 800 x 600 picture.
class SeveralImages : public CommandLine {
protected:
    SeveralImages()
    {
        for (const char* name : {"big1.abs", "big2.abs", "solo big.abs"})
            write_file_bytes(files / name, make_image(with_boot_room(BIG_ROOM), "V1"));
        for (const char* name : {"other.bin", "solo other.bin"})
            write_file_bytes(files / name, make_image(with_boot_room(OTHER_ROOM), "V1"));
        std::vector<TestChunk> no_boot = standard_chunks();
        no_boot.erase(no_boot.begin() + BOOT);
        write_file_bytes(files / "none.abs", make_image(no_boot, "V1"));
        write_file_bytes(files / "wide.bmp", make_bmp24(800, 600, flat_picture(800, 600, {90, 160, 30})));
    }
    static std::vector<TestChunk> with_boot_room(uint32_t room)
    {
        std::vector<TestChunk> chunks = standard_chunks();
        chunks[BOOT].room = room;
        return chunks;
    }
    ProgramResult run_in_files(const std::vector<std::string>& args) { return run(args, files); }
    std::string path(const char* name) const { return fs::canonical(files).string() + "/" + name; }

    static constexpr uint32_t BIG_ROOM = 0x8000;
    static constexpr uint32_t OTHER_ROOM = 0x7800;
};

// The same logo and data into four images, one without a boot logo chunk:
// each image gets what a run of its own gives, a picture is encoded once for
// each room (the second image of a room reads and encodes nothing), the
// failing image is left as it was and named, and the exit code is 1.
TEST_F(SeveralImages, EachImageAllOrNothingWithOneEncodingPerRoom)
{
    const std::vector<std::string> logos = {"-t", "a.bmp", "-b", "block.bin"};
    const auto with = [&](std::vector<std::string> images) {
        images.insert(images.end(), logos.begin(), logos.end());
        return images;
    };
    const ProgramResult big = run_in_files(with({"solo big.abs"}));
    const ProgramResult other = run_in_files(with({"solo other.bin"}));
    ASSERT_EQ(big.exit_code, 0) << big.err;
    ASSERT_EQ(other.exit_code, 0) << other.err;
    ASSERT_TRUE(big.out.starts_with(BITMAP_576)) << big.out;
    const std::vector<uint8_t> none_before = read_file_bytes(files / "none.abs");

    const ProgramResult r = run_in_files(with({"big1.abs", "big2.abs", "none.abs", "other.bin"}));
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, path("big1.abs") + ":\n" + big.out + path("big2.abs") + ":\n" +
                         big.out.substr(BITMAP_576.size()) + path("none.abs") + ":\n" + path("other.bin") + ":\n" +
                         other.out);
    EXPECT_EQ(r.err, big.err + "Update boot logo fail\n" + path("none.abs") + " has no boot logo chunk\n" +
                         "nothing was written to " + path("none.abs") + "\n" + other.err +
                         "insignio: 1 of 4 images not updated: '" + path("none.abs") + "'\n");
    EXPECT_EQ(read_file_bytes(files / "big1.abs"), read_file_bytes(files / "solo big.abs"));
    EXPECT_EQ(read_file_bytes(files / "big2.abs"), read_file_bytes(files / "solo big.abs"));
    EXPECT_EQ(read_file_bytes(files / "other.bin"), read_file_bytes(files / "solo other.bin"));
    EXPECT_EQ(read_file_bytes(files / "none.abs"), none_before);
    EXPECT_NE(read_file_bytes(files / "big1.abs"), make_image(with_boot_room(BIG_ROOM), "V1"));
}

// --dry-run does all a real run does and says so, but every image stays as
// it was and nothing is left beside it; with --preview the previews are the
// only files written. The real run afterwards prints the same lines without
// "(not written)", and names the images that failed as not updated where
// the dry run, which updates none, names them as images that would not be.
TEST_F(SeveralImages, DryRunWritesNoImage)
{
    const std::string boot = path("лого boot.m2v");
    const struct {
        const char* name;
        std::vector<std::string> args;
        int exit_code;
    } cases[] = {
        {"ReadyStream", {"fw 1.abs", "-t", "лого boot.m2v", "-n"}, 0},
        {"EncodedWithPreview", {"big1.abs", "-t", "wide.bmp", "--fit=Letterbox", "--dry-run", "--preview=pv"}, 0},
        {"SeveralImagesOneFailing", {"big2.abs", "none.abs", "-N", "-t", "a.bmp"}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(files / "pv");
        const Snapshot before = snapshot(files);
        const ProgramResult dry = run_in_files(c.args);
        EXPECT_EQ(dry.exit_code, c.exit_code) << dry.err;
        Snapshot after = snapshot(files);
        const bool previews = std::erase_if(after, [](const auto& file) { return file.first.starts_with("pv"); }) > 0;
        EXPECT_EQ(after, before);
        EXPECT_EQ(previews, c.args.back() == "--preview=pv");

        std::vector<std::string> real = c.args;
        std::erase_if(real, [](const std::string& word) { return ToLowerAscii(word) == "-n" || word == "--dry-run"; });
        const ProgramResult written = run_in_files(real);
        EXPECT_EQ(written.exit_code, c.exit_code);
        std::string expected;
        for (size_t start = 0; start < written.out.size();) {
            const size_t end = written.out.find('\n', start);
            const std::string line = written.out.substr(start, end - start);
            expected += line + (line.ends_with(" bytes") && !line.starts_with("pv/") ? " (not written)\n" : "\n");
            start = end + 1;
        }
        EXPECT_EQ(dry.out, expected);
        std::string expected_err = written.err;
        if (const size_t at = expected_err.find(" images not updated: "); at != std::string::npos)
            expected_err.replace(at, std::strlen(" images not updated: "), " images would not be updated: ");
        EXPECT_EQ(dry.err, expected_err);
        EXPECT_EQ(dry.err.find(" images not updated"), std::string::npos) << dry.err;
        EXPECT_NE(snapshot(files), before);
    }
    EXPECT_EQ(run_in_files({"fw 1.abs", "-t", "лого boot.m2v", "-n"}).out,
              "boot   " + boot + "   5,600 of 6,016 bytes (not written)\n");
}

// The GNU forms reach the update as the forms of old: a keyword in any case
// after '=' encodes as the lower-case word as the next word does, and "--"
// lets a name begin with '-'.
TEST_F(SeveralImages, GnuFormsGiveTheSameUpdate)
{
    const std::vector<uint8_t> fresh = read_file_bytes(files / "big1.abs");
    const ProgramResult old_form = run_in_files({"big1.abs", "-t", "wide.bmp", "--fit", "crop"});
    const std::vector<uint8_t> old_bytes = read_file_bytes(files / "big1.abs");
    write_file_bytes(files / "big1.abs", fresh);
    const ProgramResult new_form = run_in_files({"--FIT=CROP", "-T", "wide.bmp", "--", "big1.abs"});
    EXPECT_EQ(old_form.exit_code, 0) << old_form.err;
    EXPECT_EQ(new_form.exit_code, 0);
    EXPECT_EQ(new_form.out, old_form.out);
    EXPECT_EQ(new_form.err, old_form.err);
    EXPECT_EQ(read_file_bytes(files / "big1.abs"), old_bytes);
    EXPECT_NE(old_bytes, fresh);

    fs::rename(files / "big2.abs", files / "-dash.abs");
    const ProgramResult dashed = run_in_files({"-t", "wide.bmp", "--fit=crop", "--", "-dash.abs"});
    EXPECT_EQ(dashed.exit_code, 0) << dashed.err;
    EXPECT_EQ(read_file_bytes(files / "-dash.abs"), old_bytes);
}

// Standard output and standard error in one log keep the order a terminal
// shows: the picture's line before the encoder's, the summary after them.
TEST_F(SeveralImages, OneLogKeepsTheOrderOfBothStreams)
{
    const ProgramResult apart = run_in_files({"big1.abs", "-t", "a.bmp"});
    write_file_bytes(files / "big1.abs", make_image(with_boot_room(BIG_ROOM), "V1"));
    const ProgramResult merged =
        run_program("/bin/sh", {"-c", "\"$0\" big1.abs -t a.bmp 2>&1 | cat", INSIGNIO.string()}, files);
    EXPECT_EQ(merged.exit_code, 0);
    ASSERT_TRUE(apart.out.starts_with(BITMAP_576)) << apart.out;
    EXPECT_EQ(merged.out, BITMAP_576 + apart.err + apart.out.substr(BITMAP_576.size()));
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
