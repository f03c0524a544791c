/*
 * Runs lists of command-line words through ReadCommandLine and compares the job fields, request
 * and error text with tables of expected values. Most tests work on words alone; the
 * NameResolution ones need real files, so they run inside a temporary working directory and also
 * cover ResolveName, ResolvePaths and ResolveDialogPaths. Reading stores names as typed and the
 * resolving functions later turn them into paths, which is why the path fields are expected empty
 * after a read. State of the whole process that a test changes, namely VERSION_CONTROL and the
 * working directory, is put back by the fixture's destructor.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "logo/logo_job.h"
#include "platform/message_box.h"
#include "platform/process.h"
#include "tests/support/picture_files.h"
#include "tests/support/test_files.h"

namespace {

using Words = std::vector<std::string>;

// The order of the members matters. Many rows fill the first seven by position, as in {"fw.abs",
// "boot.bmp", ...}, and they all have the same type, so a swap would still compile and compare the
// wrong fields. The other rows use designated initializers, which must follow the declaration
// order as well.
struct JobFields {
    std::string image = {}, boot = {}, menu = {}, radio = {}, block = {}, lang = {}, db = {};
    bool convert_only = false;
    Words pictures = {};
    // The images named, when more than the one in IMAGE or any after "--".
    Words images = {};
    // The fit mode is expected in lower case however it was typed, while a folder name keeps its
    // case: "--FIT LetterBox" gives "letterbox", but "--Preview=DIR" gives "DIR".
    std::string fit = {}, preview = {};
    bool dry_run = false, best = false;
};

// The name becomes the last part of the test's name, so it must be unique within the suite and
// made of characters GoogleTest accepts there.
struct ParseCase {
    const char* name;
    Words words;
    JobFields expected;
};

// Reads the words as if typed after the program's name. The caller passes a fresh job, since
// fields left over from an earlier read could hide a field that was not set.
CommandLine read(const Words& words, CLogoJobFields& job)
{
    // Word 0 is the program itself and is not read as an argument: the row NothingAtAll passes
    // this word alone and expects no error.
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
    // A row with one image may leave the list out. FullBatchJob names only "fw.abs" and is
    // compared with the list {"fw.abs"}, a row without an image with an empty list, and
    // SeveralImages with its own list, which repeats the first image.
    EXPECT_EQ(commandLine.images, e.images.empty() && !e.image.empty() ? Words{e.image} : e.images);
    EXPECT_EQ(job.m_strFit, e.fit);
    EXPECT_EQ(job.m_strPreviewFolder, e.preview);
    EXPECT_EQ(job.m_bDryRun, e.dry_run);
    EXPECT_EQ(job.m_bBest, e.best);
    // Reading leaves the path alone even when an image is named; filling it is the work of
    // ResolvePaths or ResolveDialogPaths.
    EXPECT_TRUE(job.m_strImagePath.empty());
}

// An option takes its value before the word can be judged as an image, so in "-d lang.bin" the
// suffix does not count. The suffix is the last three characters with no dot required, hence
// "firmwarebin" is an image. A value may begin with a dash when it is not itself an option: "-t
// -logo.bmp" is accepted, whereas "-t -M" is an error in the other table. After "--" nothing is an
// option any more, so a second "--" and a "-c" there are plain picture names.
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
        // The forms of GNU programs: a long option's value after '=' or as
        // the next word, keywords in any case, "--" before names that begin
        // with '-'.
        ParseCase{"ValueAfterEquals",
                  {"fw.abs", "-t", "a.bmp", "--fit=crop", "--preview=My Dir/=x"},
                  {.image = "fw.abs", .boot = "a.bmp", .fit = "crop", .preview = "My Dir/=x"}},
        ParseCase{"KeywordInAnyCaseNamesInTheirs",
                  {"fw.abs", "-t", "A.BMP", "--FIT", "LetterBox", "--Preview=DIR"},
                  {.image = "fw.abs", .boot = "A.BMP", .fit = "letterbox", .preview = "DIR"}},
        ParseCase{"UpperCaseKeywordAfterEquals", {"fw.abs", "-t", "a.bmp", "--Fit=STRETCH"},
                  {.image = "fw.abs", .boot = "a.bmp", .fit = "stretch"}},
        ParseCase{"EndOfOptionsBeforeADashedImage",
                  {"-t", "a.bmp", "--", "-fw.abs", "--best.bin"},
                  {.image = "-fw.abs", .boot = "a.bmp", .images = {"-fw.abs", "--best.bin"}}},
        ParseCase{"EndOfOptionsBeforeDashedPictures",
                  {"-c", "a.bmp", "--", "-b.bmp", "--", "-c"},
                  {.convert_only = 1, .pictures = {"a.bmp", "-b.bmp", "--", "-c"}}},
        ParseCase{"SeveralImages",
                  {"a.abs", "-t", "boot.png", "B.BIN", "c d.abs"},
                  {.image = "a.abs", .boot = "boot.png", .images = {"a.abs", "B.BIN", "c d.abs"}}},
        ParseCase{"DryRunShort", {"-N", "fw.abs", "-b", "block.bin"},
                  {.image = "fw.abs", .block = "block.bin", .dry_run = true}},
        ParseCase{"DryRunLongWithPreviewAndBest",
                  {"fw.abs", "--DRY-RUN", "-m", "m.bmp", "--best", "--preview", "pv"},
                  {.image = "fw.abs", .menu = "m.bmp", .preview = "pv", .dry_run = true, .best = true}}),
    [](const testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

// The error is compared in full, so a change of wording in the reader has to be made in these rows
// too.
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
    // Holds because control characters from the user's words are written as escapes: the word
    // "-\x1b[31m\n" appears in the message with a backslash and an n in place of the line break.
    EXPECT_EQ(commandLine.error.find('\n'), std::string::npos);
}

// Messages name an option by one spelling, whatever was typed: "-t" then "-T" is reported as -t,
// and "-n" then "--dry-run" as --dry-run. The words are judged in order and the first fault is the
// one reported, so "t.abs -x card.bmp" complains of -x and not of the stray picture after it. The
// --room rows test both ends of the range, 0 and 2147483520 being just outside it, and a number
// too large for 64 bits, which must be refused rather than wrap round to a valid one.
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
        // Flags too, in any form of the same option.
        ErrorCase{"ConvertGivenTwice", {"-c", "a.bmp", "-C", "a.bmp"}, "option -c is given twice"},
        ErrorCase{"BestGivenTwice", {"fw.abs", "-t", "a.bmp", "--best", "--BEST"}, "option --best is given twice"},
        ErrorCase{"NtscGivenTwice", {"fw.abs", "-t", "a.bmp", "--ntsc", "--ntsc"}, "option --ntsc is given twice"},
        ErrorCase{"DryRunByBothNames", {"fw.abs", "-t", "a.bmp", "-n", "--dry-run"}, "option --dry-run is given twice"},
        ErrorCase{"ValueByBothForms", {"fw.abs", "-t", "a.bmp", "--fit=crop", "--fit", "crop"},
                  "option --fit is given twice"},
        ErrorCase{"EmptyValueAfterEquals", {"fw.abs", "-t", "a.bmp", "--fit="}, "option --fit has an empty value"},
        ErrorCase{"FlagWithAValue", {"fw.abs", "-t", "a.bmp", "--best=yes"}, "option --best takes no value"},
        ErrorCase{"HelpWithAValue", {"--help=all"}, "option --help takes no value"},
        ErrorCase{"UnknownOptionWithAValue", {"fw.abs", "--boot=b.bmp"}, "unknown option --boot"},
        ErrorCase{"ShortOptionWithEquals", {"fw.abs", "-t=b.bmp"}, "unknown option -t=b.bmp"},
        ErrorCase{"EndOfOptionsAsAValue", {"fw.abs", "-t", "--", "b.bmp"}, "option -t needs a value (BOOT)"},
        ErrorCase{"OptionAfterTheEndOfOptions", {"fw.abs", "--", "-t", "b.bmp"},
                  "unexpected word '-t' (an image name ends in .bin or .abs)"},
        ErrorCase{"UnknownFitMode", {"fw.abs", "-t", "a.bmp", "--FIT=Squash"},
                  "unknown fit mode 'squash' (letterbox, crop or stretch)"},
        ErrorCase{"DryRunOfConvertOnly", {"-c", "a.bmp", "-n"},
                  "option --dry-run is for the update of an image and cannot go with -c"},
        ErrorCase{"DryRunWithoutAnImage", {"-n", "-t", "a.bmp"}, "option --dry-run is for the update of an image: name one"},
        ErrorCase{"DryRunOnly", {"fw.abs", "--dry-run"},
                  "nothing to write into 'fw.abs' (name a logo or data file: -t, -m, -r, -b, -d or -db)"},
        ErrorCase{"StrayWord", {"fw.img", "-t", "x.bmp"},
                  "unexpected word 'fw.img' (an image name ends in .bin or .abs)"},
        ErrorCase{"StrayWordWithASpace", {"fw.abs", "my logo.bmp"},
                  "unexpected word 'my logo.bmp' (an image name ends in .bin or .abs)"},
        ErrorCase{"EmptyWord", {"fw.abs", ""}, "unexpected empty word"},
        ErrorCase{"EmptyPicture", {"-c", "a.bmp", ""}, "unexpected empty word"},
        ErrorCase{"WordBeforeConvert", {"a.bmp", "-c", "b.bmp"},
                  "unexpected word 'a.bmp' (an image name ends in .bin or .abs)"},
        ErrorCase{"TwoImagesAndNothingToWrite", {"a.bin", "b.abs", "--ntsc"},
                  "nothing to write into 'a.bin' and 'b.abs' (name a logo or data file: -t, -m, -r, -b, -d or -db)"},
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

// --backup[=CONTROL] and --suffix=SUFFIX as GNU cp takes them: CONTROL only
// after '=', --suffix implying --backup, VERSION_CONTROL's control (here
// unset, so "existing") when none is written.
class BackupOptions : public testing::Test {
protected:
    // A bare --backup takes its control from VERSION_CONTROL, so a value set in the shell that
    // starts the tests would change the expected results.
    BackupOptions()
    {
        // The text is copied into a string before unsetenv, because the pointer from getenv may
        // not outlive a change of the environment.
        if (const char* value = std::getenv("VERSION_CONTROL"))
            saved = value;
        unsetenv("VERSION_CONTROL");
    }
    ~BackupOptions() override
    {
        // When the variable was not set at the start there is nothing to put back, and it stays
        // unset. The last argument lets setenv replace a value that is present by now.
        if (saved)
            setenv("VERSION_CONTROL", saved->c_str(), 1);
    }

    // No value means that the variable was not set, which differs from set but empty; an empty
    // value is restored as such.
    std::optional<std::string> saved;
};

TEST_F(BackupOptions, ControlAndSuffixAsWritten)
{
    // Control words are matched in any case, but the suffix is kept as typed: "--BACKUP=Numbered"
    // gives Numbered and "--suffix=.Old" gives ".Old". A suffix alone turns backups on with the
    // Existing control, and a written control overrides that, as "never" does with Simple. Note
    // that "off" gives None while "never" gives Simple.
    const struct {
        Words words;
        BackupControl control;
        std::string suffix;
    } cases[] = {
        {{"fw.abs", "-t", "a.bmp"}, BackupControl::None, ""},
        {{"fw.abs", "-t", "a.bmp", "--backup"}, BackupControl::Existing, ""},
        {{"--backup", "fw.abs", "-t", "a.bmp"}, BackupControl::Existing, ""},
        {{"fw.abs", "-t", "a.bmp", "--BACKUP=Numbered"}, BackupControl::Numbered, ""},
        {{"fw.abs", "-t", "a.bmp", "--backup=nil"}, BackupControl::Existing, ""},
        {{"fw.abs", "-t", "a.bmp", "--backup=off"}, BackupControl::None, ""},
        {{"fw.abs", "-t", "a.bmp", "--suffix", ".orig"}, BackupControl::Existing, ".orig"},
        {{"fw.abs", "-t", "a.bmp", "--suffix=.Old", "--backup=never"}, BackupControl::Simple, ".Old"},
    };
    for (const auto& [words, control, suffix] : cases) {
        CLogoJobFields job;
        const CommandLine commandLine = read(words, job);
        // The row's last word is added to a failure, since the loop would otherwise not tell which
        // row it came from.
        EXPECT_EQ(commandLine.error, "") << words.back();
        EXPECT_EQ(job.m_backupControl, control) << words.back();
        EXPECT_EQ(job.m_strBackupSuffix, suffix) << words.back();
        // Matters most for the row where a bare "--backup" stands before "fw.abs": the control is
        // taken only after '=', so the next word must still be read as the image.
        EXPECT_EQ(commandLine.images, Words{"fw.abs"}) << words.back();
    }
}

TEST_F(BackupOptions, MisusesAreUsageErrors)
{
    // Two forms of the same option count as a repeat even when one carries a value, as "--backup"
    // and "--Backup=t" do. An unknown control is shown in lower case, "Sometimes" as 'sometimes'.
    // The last row shows that a backup option gives the update nothing to write.
    const struct {
        Words words;
        std::string error;
    } cases[] = {
        {{"fw.abs", "-t", "a.bmp", "--backup", "--Backup=t"}, "option --backup is given twice"},
        {{"fw.abs", "-t", "a.bmp", "--suffix=~", "--suffix", "~"}, "option --suffix is given twice"},
        {{"fw.abs", "-t", "a.bmp", "--backup="}, "option --backup has an empty value"},
        {{"fw.abs", "-t", "a.bmp", "--suffix"}, "option --suffix needs a value (SUFFIX)"},
        {{"fw.abs", "-t", "a.bmp", "--backup=Sometimes"},
         "unknown backup type 'sometimes' (none, off, numbered, t, existing, nil, simple or never)"},
        {{"-c", "a.bmp", "--backup"}, "option --backup is for the update of an image and cannot go with -c"},
        {{"--suffix=.orig", "-t", "a.bmp"}, "option --suffix is for the update of an image: name one"},
        {{"fw.abs", "--backup=simple"},
         "nothing to write into 'fw.abs' (name a logo or data file: -t, -m, -r, -b, -d or -db)"},
    };
    for (const auto& [words, error] : cases) {
        CLogoJobFields job;
        EXPECT_EQ(read(words, job).error, error) << words.back();
    }
}

TEST(StreamRoom, ConvertOnlyAimsAtTheUsualRoomUnlessGivenOne)
{
    // The first row fixes the default of 30592 bytes. The others use the smallest and the largest
    // room accepted, the latter written before -c to show that the order of the two options is
    // free.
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
    // Words after the request are not judged: "junk" follows --HELP and the unknown "-x" follows
    // --Version, and neither is an error. In the last row --Version stands among the pictures of
    // -c and is still read as an option.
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
    // The other order: "junk" is reached before --help, so its error ends the reading and the help
    // is not given.
    CLogoJobFields job;
    EXPECT_EQ(read({"junk", "--help"}, job).error, "unexpected word 'junk' (an image name ends in .bin or .abs)");
}

// Every option of the table appears in the usage, so a new row documents itself.
TEST(UsageText, ListsEveryOptionWithAHelpLine)
{
    const std::string usage = UsageText();
    // Rebuilds the start of each option's entry from the same table the reader exposes, then looks
    // for it in the usage text.
    for (const CommandLineOption& option : CommandLineOptions()) {
        // An option without help text is left out of the check, so the usage need not list it.
        if (!option.help)
            continue;
        // The line break and two spaces tie the match to the start of a line, so a mention of the
        // option in running text does not count. An alias "-n" of "--dry-run" gives "-n,
        // --dry-run".
        std::string entry = std::string("\n  ") + (option.alias ? std::string(option.alias) + ", " : "") + option.name;
        // An optional value is shown in brackets with its '=', because it is not taken from the
        // next word: "--backup[=CONTROL]".
        if (option.value && option.valueOptional)
            entry += "[=" + std::string(option.value) + "]";
        else if (option.value)
            entry += (option.name[1] == '-' ? "=" : " ") + std::string(option.value);
        // The space after the entry makes sure that it ends there and is not merely the beginning
        // of a longer one.
        EXPECT_NE(usage.find(entry + " "), std::string::npos) << option.name;
        const std::string help = option.help;
        // Only the first line of the help is sought, so the layout of further lines is not
        // checked. Without a line break, find gives npos and substr takes the whole text.
        EXPECT_NE(usage.find(help.substr(0, help.find('\n'))), std::string::npos) << option.name;
    }
    // These parts belong to no single option. One contains a line break, so wrapping that
    // paragraph differently fails the test.
    for (const char* part : {"-h | --help | --version", "taken from the working directory when the file is\nthere",
                             "-- ends the", "(--fit=crop or --fit crop)", "Exit codes", "  2  a usage error"})
        EXPECT_NE(usage.find(part), std::string::npos) << part;
}

// Runs in a working directory of its own, beside a folder that stands for
// nothing; the program folder is the test program's.
class NameResolution : public testing::Test {
protected:
    // The old directory is stored by the initializer list, before the body changes it. The working
    // directory belongs to the whole process, so other tests running in it would see the change.
    NameResolution() : old_dir(std::filesystem::current_path()) { std::filesystem::current_path(dir.path()); }
    // The body of a destructor runs before the members are destroyed, so the process has left the
    // temporary folder by the time dir goes away.
    ~NameResolution() override { std::filesystem::current_path(old_dir); }

    // Symbolic links are resolved because the system reports the working directory without them; a
    // temporary folder reached through a link would otherwise compare unequal. The slash at the
    // end lets a name be appended directly.
    std::string working() const { return std::filesystem::canonical(dir.path()).string() + "/"; }

    TempDir dir;
    std::filesystem::path old_dir;
    // Ends in a slash, as the expected paths below append a name to it directly.
    const std::string folder = GetProgramFolder();
    // A file that lies in the program folder (the test program itself).
    const std::string in_program_folder = std::filesystem::read_symlink("/proc/self/exe").filename();
};

TEST_F(NameResolution, WorkingDirectoryFirstThenProgramFolder)
{
    ASSERT_FALSE(folder.empty());
    // Nothing of this name is in the working directory yet, so the search goes on to the program
    // folder.
    EXPECT_EQ(ResolveName(in_program_folder), folder + in_program_folder);
    // The user's file of the same name wins over the program folder's.
    write_file_bytes(dir.file(in_program_folder), std::string("the user's"));
    EXPECT_EQ(ResolveName(in_program_folder), working() + in_program_folder);
    // This file is in neither place; the name then resolves to the working directory, where a file
    // yet to be made would go.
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
    // A path without a name, to show that ResolvePaths passes over a file whose name is empty and
    // does not clear its path.
    job.m_strDbPath = "kept";
    ResolvePaths(job);
    // The image's name becomes the full path too, whereas ResolveDialogPaths shortens it to the
    // file name.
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
    // All five are empty files, so their names alone can decide how they are taken.
    for (const char* name : {"fw.abs", "FW.BIN", "sub dir/прошивка 1.abs", "logo.PNG", "ready.m2v", "empty.jpg"})
        write_file_bytes(dir.file(name), std::string());
    // With no suffix in its name, only the bitmap's content can mark it as a picture.
    write_file_bytes(dir.file("photo"), bitmap);
    write_file_bytes(dir.file("notes.txt"), std::string("text"));
    // Has an image's suffix but is a folder, so it must not open the dialog. The name is then read
    // as an ordinary image name, like that of the missing "gone.abs".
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
        {"gone.png", DialogFile::None, "", "", "no file 'gone.png' in the working directory or the program's folder"},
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
        // A file given to the dialog is still only a name at this point; ResolveDialogPaths makes
        // the path.
        EXPECT_TRUE(job.m_strImagePath.empty());
        EXPECT_TRUE(job.m_strBootPath.empty());
    }

    // Only a lone word: beside anything else an existing file is read as before.
    CLogoJobFields job;
    EXPECT_EQ(read({"fw.abs", "-t", "logo.PNG"}, job).dialogFile, DialogFile::None);
    EXPECT_EQ(job.m_strImageName, "fw.abs");
    // A second job, because the read above has already filled the first one.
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
    // Nothing follows the last slash, so there is no file name to cut out; the name is expected to
    // stay as typed instead of becoming empty.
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
