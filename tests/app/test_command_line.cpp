#include "app/command_line.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "logo/logo_job.h"
#include "platform/message_box.h"
#include "platform/process.h"
#include "tests/support/picture_files.h"
#include "tests/support/test_files.h"

namespace {

using Words = std::vector<std::string>;

struct JobFields {
    std::string image = {}, boot = {}, menu = {}, radio = {}, block = {}, lang = {}, db = {};
    bool convert_only = false;
    Words pictures = {};
};

struct ParseCase {
    const char* name;
    Words words;
    JobFields expected;
};

CommandLine read(const Words& words, CLogoJobFields& job)
{
    Words arguments{"/opt/insignio/insignio"};
    arguments.insert(arguments.end(), words.begin(), words.end());
    return ReadCommandLine(arguments, job);
}

class ValidCommandLine : public testing::TestWithParam<ParseCase> {};

TEST_P(ValidCommandLine, FillsTheJobFields)
{
    CLogoJobFields job;
    const CommandLine commandLine = read(GetParam().words, job);
    EXPECT_EQ(commandLine.error, "");
    EXPECT_EQ(commandLine.request, CommandLineRequest::Run);
    const JobFields& e = GetParam().expected;
    EXPECT_EQ(job.m_strImageName, e.image);
    EXPECT_EQ(job.m_strBootName, e.boot);
    EXPECT_EQ(job.m_strMenuName, e.menu);
    EXPECT_EQ(job.m_strRadioName, e.radio);
    EXPECT_EQ(job.m_strBlockDataName, e.block);
    EXPECT_EQ(job.m_strLangName, e.lang);
    EXPECT_EQ(job.m_strDbName, e.db);
    EXPECT_EQ(job.m_bConvertOnly, e.convert_only);
    EXPECT_EQ(commandLine.pictures, e.pictures);
    EXPECT_TRUE(job.m_strImagePath.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ValidCommandLine,
    testing::Values(
        ParseCase{"FullBatchJob",
                  {"fw.abs", "-t", "boot.bmp", "-m", "menu.m2v", "-r", "radio.bmp", "-b", "block.bin", "-d",
                   "lang.txt", "-db", "chan.df2"},
                  {"fw.abs", "boot.bmp", "menu.m2v", "radio.bmp", "block.bin", "lang.txt", "chan.df2"}},
        ParseCase{"ImageAfterItsOptions", {"-t", "b.m2v", "FW.BIN"}, {"FW.BIN", "b.m2v", "", "", "", "", ""}},
        ParseCase{"WordsAreKeptWhole",
                  {"/tmp/my fw.abs", "-t", "\"quoted\" name\twith tab.bmp", "-m", "Ménu лого.M2V"},
                  {"/tmp/my fw.abs", "\"quoted\" name\twith tab.bmp", "Ménu лого.M2V", "", "", "", ""}},
        ParseCase{"UppercaseOptionsNamesKeepTheirCase",
                  {"fw.ABS", "-T", "Boot.BMP", "-DB", "X.df2"},
                  {"fw.ABS", "Boot.BMP", "", "", "", "", "X.df2"}},
        ParseCase{"ValueEndingInBinIsOnlyAValue",
                  {"-d", "lang.bin", "-b", "block.bin", "-t", "x.abs"},
                  {"", "x.abs", "", "", "block.bin", "lang.bin", ""}},
        ParseCase{"ValueMayStartWithADash", {"fw.bin", "-t", "-logo.bmp"}, {"fw.bin", "-logo.bmp", "", "", "", "", ""}},
        ParseCase{"ImageSuffixIsTheLastThreeCharacters", {"firmwarebin"}, {"firmwarebin", "", "", "", "", "", ""}},
        ParseCase{"OptionsWithoutAnImageOpenTheDialog", {"-m", "menu.bmp"}, {"", "", "menu.bmp", "", "", "", ""}},
        ParseCase{"NothingAtAll", {}, {}},
        ParseCase{"ConvertFivePicturesInOrder",
                  {"-c", "a.bmp", "b.bmp", "c.bmp", "d.bmp", "e.BMP"},
                  {.convert_only = 1, .pictures = {"a.bmp", "b.bmp", "c.bmp", "d.bmp", "e.BMP"}}},
        ParseCase{"ConvertTakesAnyWordAsAPicture",
                  {"-C", "x.txt", "fw.abs", "my pic.bmp"},
                  {.convert_only = 1, .pictures = {"x.txt", "fw.abs", "my pic.bmp"}}},
        ParseCase{"ConvertGivenTwice", {"-c", "a.bmp", "-c", "b.bmp"},
                  {.convert_only = 1, .pictures = {"a.bmp", "b.bmp"}}}),
    [](const testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

struct ErrorCase {
    const char* name;
    Words words;
    std::string error;
};

class InvalidCommandLine : public testing::TestWithParam<ErrorCase> {};

TEST_P(InvalidCommandLine, SaysWhatIsWrongOnOneLine)
{
    CLogoJobFields job;
    const CommandLine commandLine = read(GetParam().words, job);
    EXPECT_EQ(commandLine.error, GetParam().error);
    EXPECT_EQ(commandLine.error.find('\n'), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InvalidCommandLine,
    testing::Values(
        ErrorCase{"UnknownOption", {"t.abs", "-x", "card.bmp", "-b", "block.bin"}, "unknown option -x"},
        ErrorCase{"UnknownLongOption", {"fw.abs", "--boot", "b.bmp"}, "unknown option --boot"},
        ErrorCase{"LoneDash", {"-"}, "unknown option -"},
        ErrorCase{"UnknownOptionWithControlCharacters", {"-\x1b[31m\n"}, "unknown option -\\x1b[31m\\n"},
        ErrorCase{"OptionAtTheEnd", {"fw.abs", "-t"}, "option -t needs a value (BOOT)"},
        ErrorCase{"OptionFollowedByAnOption", {"fw.abs", "-t", "-M", "menu.bmp"}, "option -t needs a value (BOOT)"},
        ErrorCase{"OptionFollowedByHelp", {"fw.abs", "-db", "--help"}, "option -db needs a value (DB)"},
        ErrorCase{"EmptyValue", {"fw.abs", "-r", ""}, "option -r has an empty value"},
        ErrorCase{"OptionGivenTwice", {"fw.abs", "-t", "a.bmp", "-T", "b.bmp"}, "option -t is given twice"},
        ErrorCase{"StrayWord", {"fw.img", "-t", "x.bmp"},
                  "unexpected word 'fw.img' (an image name ends in .bin or .abs)"},
        ErrorCase{"StrayWordWithASpace", {"fw.abs", "my logo.bmp"},
                  "unexpected word 'my logo.bmp' (an image name ends in .bin or .abs)"},
        ErrorCase{"EmptyWord", {"fw.abs", ""}, "unexpected empty word"},
        ErrorCase{"EmptyPicture", {"-c", "a.bmp", ""}, "unexpected empty word"},
        ErrorCase{"WordBeforeConvert", {"a.bmp", "-c", "b.bmp"},
                  "unexpected word 'a.bmp' (an image name ends in .bin or .abs)"},
        ErrorCase{"TwoImages", {"a.bin", "b.abs"}, "two images named, 'a.bin' and 'b.abs'"},
        ErrorCase{"ConvertWithoutPictures", {"-c"}, "-c needs the pictures to convert"},
        ErrorCase{"ConvertWithAnImage", {"fw.abs", "-c", "a.bmp"},
                  "-c converts pictures and updates no image, but the image 'fw.abs' is named"},
        ErrorCase{"ConvertWithAnUpdateOption", {"-c", "-t", "a.bmp", "b.bmp"},
                  "option -t updates an image and cannot go with -c"},
        ErrorCase{"UpdateOptionBeforeConvert", {"-db", "x.df2", "-C", "a.bmp"},
                  "option -db updates an image and cannot go with -c"},
        ErrorCase{"NothingToWrite", {"fw.abs", "--best", "--fit", "crop"},
                  "nothing to write into 'fw.abs' (name a logo or data file: -t, -m, -r, -b, -d or -db)"},
        ErrorCase{"RoomForAnImage", {"fw.abs", "-t", "a.bmp", "--room", "900"},
                  "--room is for -c: an image's chunks have rooms of their own"},
        ErrorCase{"RoomOfNoBytes", {"-c", "a.bmp", "--room", "0"},
                  "--room takes a number of bytes from 1 to 2,147,483,519, not '0'"},
        ErrorCase{"RoomNotANumber", {"-c", "a.bmp", "--room", "30k"},
                  "--room takes a number of bytes from 1 to 2,147,483,519, not '30k'"},
        ErrorCase{"RoomBeyondAChunk", {"-c", "a.bmp", "--room", "2147483520"},
                  "--room takes a number of bytes from 1 to 2,147,483,519, not '2147483520'"},
        ErrorCase{"RoomFarBeyondAChunk", {"-c", "a.bmp", "--room", "99999999999999999999999"},
                  "--room takes a number of bytes from 1 to 2,147,483,519, not '99999999999999999999999'"}),
    [](const testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

TEST(StreamRoom, ConvertOnlyAimsAtTheUsualRoomUnlessGivenOne)
{
    const std::pair<Words, uint32_t> cases[] = {
        {{"-c", "a.bmp"}, 30592},
        {{"-c", "a.bmp", "--ROOM", "1"}, 1},
        {{"--room", "2147483519", "-c", "a.bmp"}, 2147483519},
    };
    for (const auto& [words, room] : cases) {
        CLogoJobFields job;
        const CommandLine commandLine = read(words, job);
        EXPECT_EQ(commandLine.error, "");
        EXPECT_EQ(commandLine.streamRoom, room);
    }
}

TEST(CommandLineRequests, HelpAndVersionEndTheReadingWhereTheyStand)
{
    const std::pair<Words, CommandLineRequest> cases[] = {
        {{"-h"}, CommandLineRequest::Help},
        {{"--HELP", "junk"}, CommandLineRequest::Help},
        {{"fw.abs", "-t", "a.bmp", "--help"}, CommandLineRequest::Help},
        {{"--version"}, CommandLineRequest::Version},
        {{"-c", "a.bmp", "--Version", "-x"}, CommandLineRequest::Version},
    };
    for (const auto& [words, request] : cases) {
        CLogoJobFields job;
        const CommandLine commandLine = read(words, job);
        EXPECT_EQ(commandLine.error, "") << words.front();
        EXPECT_EQ(commandLine.request, request) << words.front();
    }
    CLogoJobFields job;
    EXPECT_EQ(read({"junk", "--help"}, job).error, "unexpected word 'junk' (an image name ends in .bin or .abs)");
}

// Every option of the table appears in the usage, so a new row documents itself.
TEST(UsageText, ListsEveryOptionWithAHelpLine)
{
    const std::string usage = UsageText();
    for (const CommandLineOption& option : CommandLineOptions()) {
        if (!option.help)
            continue;
        std::string entry = std::string("\n  ") + option.name;
        if (option.value)
            entry += std::string(option.valueAttached ? "" : " ") + option.value;
        EXPECT_NE(usage.find(entry + " "), std::string::npos) << option.name;
        EXPECT_NE(usage.find(option.help), std::string::npos) << option.name;
    }
    for (const char* part : {"-h | --help | --version", "working directory", "Exit codes", "  2  a usage error"})
        EXPECT_NE(usage.find(part), std::string::npos) << part;
}

// Runs in a working directory of its own, beside a folder that stands for
// nothing; the program folder is the test program's.
class NameResolution : public testing::Test {
protected:
    NameResolution() : old_dir(std::filesystem::current_path()) { std::filesystem::current_path(dir.path()); }
    ~NameResolution() override { std::filesystem::current_path(old_dir); }

    std::string working() const { return std::filesystem::canonical(dir.path()).string() + "/"; }

    TempDir dir;
    std::filesystem::path old_dir;
    const std::string folder = GetProgramFolder();
    // A file that lies in the program folder (the test program itself).
    const std::string in_program_folder = std::filesystem::read_symlink("/proc/self/exe").filename();
};

TEST_F(NameResolution, ProgramFolderFirstThenWorkingDirectory)
{
    ASSERT_FALSE(folder.empty());
    write_file_bytes(dir.file(in_program_folder), std::string("shadowed"));
    EXPECT_EQ(ResolveName(in_program_folder), folder + in_program_folder);
    EXPECT_EQ(ResolveName("Boot.BMP"), working() + "Boot.BMP");
    EXPECT_EQ(ResolveName("sub dir/лого.bmp"), working() + "sub dir/лого.bmp");
    EXPECT_EQ(ResolveName("/abs/boot.bmp"), "/abs/boot.bmp");
}

TEST_F(NameResolution, ResolvePathsFillsThePathFieldsOfNamedFilesOnly)
{
    CLogoJobFields job;
    job.m_strImageName = "fw.ABS";
    job.m_strBootName = "/abs/boot.bmp";
    job.m_strMenuName = in_program_folder;
    job.m_strLangName = "lang.txt";
    job.m_strDbPath = "kept";
    ResolvePaths(job);
    EXPECT_EQ(job.m_strImageName, working() + "fw.ABS");
    EXPECT_EQ(job.m_strImagePath, working() + "fw.ABS");
    EXPECT_EQ(job.m_strBootPath, "/abs/boot.bmp");
    EXPECT_EQ(job.m_strMenuPath, folder + in_program_folder);
    EXPECT_EQ(job.m_strLangPath, working() + "lang.txt");
    EXPECT_EQ(job.m_strRadioName, "");
    EXPECT_EQ(job.m_strRadioPath, "");
    EXPECT_EQ(job.m_strDbName, "");
    EXPECT_EQ(job.m_strDbPath, "kept");
}

// The bare-file form: a lone word naming an existing image, picture or
// stream (relative to the working directory here) opens the dialog window;
// every other lone word keeps the rules it had.
TEST_F(NameResolution, LoneExistingFileOpensTheDialogWithIt)
{
    const std::vector<uint8_t> bitmap = make_bmp24(8, 8, flat_picture(8, 8, {1, 2, 3}));
    std::filesystem::create_directories(dir.file("sub dir"));
    for (const char* name : {"fw.abs", "FW.BIN", "sub dir/прошивка 1.abs", "logo.PNG", "ready.m2v", "empty.jpg"})
        write_file_bytes(dir.file(name), std::string());
    write_file_bytes(dir.file("photo"), bitmap);
    write_file_bytes(dir.file("notes.txt"), std::string("text"));
    std::filesystem::create_directory(dir.file("folder.abs"));
    const std::string absolute_picture = working() + "photo";
    const struct {
        std::string word;
        DialogFile file;
        std::string image, boot, error;
    } cases[] = {
        {"fw.abs", DialogFile::Image, "fw.abs", "", ""},
        {"FW.BIN", DialogFile::Image, "FW.BIN", "", ""},
        {"sub dir/прошивка 1.abs", DialogFile::Image, "sub dir/прошивка 1.abs", "", ""},
        // Pictures and streams by their names, whatever they hold (the dialog
        // judges them as when browsed)...
        {"logo.PNG", DialogFile::BootLogo, "", "logo.PNG", ""},
        {"ready.m2v", DialogFile::BootLogo, "", "ready.m2v", ""},
        {"empty.jpg", DialogFile::BootLogo, "", "empty.jpg", ""},
        // ...or by their content.
        {"photo", DialogFile::BootLogo, "", "photo", ""},
        {absolute_picture, DialogFile::BootLogo, "", absolute_picture, ""},
        // No file to open: the rules of the other forms.
        {"gone.abs", DialogFile::None, "gone.abs", "", ""},
        {"folder.abs", DialogFile::None, "folder.abs", "", ""},
        {"notes.txt", DialogFile::None, "", "", "unexpected word 'notes.txt' (an image name ends in .bin or .abs)"},
        {"gone.png", DialogFile::None, "", "", "no file 'gone.png' in the program's folder or the working directory"},
        {"-t", DialogFile::None, "", "", "option -t needs a value (BOOT)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        CLogoJobFields job;
        const CommandLine commandLine = read({c.word}, job);
        EXPECT_EQ(commandLine.error, c.error);
        EXPECT_EQ(commandLine.dialogFile, c.file);
        EXPECT_EQ(job.m_strImageName, c.image);
        EXPECT_EQ(job.m_strBootName, c.boot);
        EXPECT_TRUE(job.m_strImagePath.empty());
        EXPECT_TRUE(job.m_strBootPath.empty());
    }

    // Only a lone word: beside anything else an existing file is read as before.
    CLogoJobFields job;
    EXPECT_EQ(read({"fw.abs", "-t", "logo.PNG"}, job).dialogFile, DialogFile::None);
    EXPECT_EQ(job.m_strImageName, "fw.abs");
    CLogoJobFields other;
    EXPECT_EQ(read({"logo.PNG", "--ntsc"}, other).error,
              "unexpected word 'logo.PNG' (an image name ends in .bin or .abs)");
}

TEST_F(NameResolution, DialogPathsAreFullAndItsNamesAreFileNames)
{
    CLogoJobFields job;
    job.m_strImageName = "sub/fw.ABS";
    job.m_strBootName = "/abs/boot.bmp";
    job.m_strMenuName = in_program_folder;
    job.m_strRadioName = "logos/";
    job.m_strDbPath = "kept";
    ResolveDialogPaths(job);
    EXPECT_EQ(job.m_strImagePath, working() + "sub/fw.ABS");
    EXPECT_EQ(job.m_strImageName, "fw.ABS");
    EXPECT_EQ(job.m_strBootPath, "/abs/boot.bmp");
    EXPECT_EQ(job.m_strBootName, "boot.bmp");
    EXPECT_EQ(job.m_strMenuPath, folder + in_program_folder);
    EXPECT_EQ(job.m_strMenuName, in_program_folder);
    EXPECT_EQ(job.m_strRadioPath, working() + "logos/");
    EXPECT_EQ(job.m_strRadioName, "logos/");
    EXPECT_EQ(job.m_strLangPath, "");
    EXPECT_EQ(job.m_strDbName, "");
    EXPECT_EQ(job.m_strDbPath, "kept");
}

}  // namespace
