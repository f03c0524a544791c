// An installed copy works on its own: the build is installed into a fresh
// prefix, and the installed programs find their parameter files in
// share/insignio and the dialog module in its library folder. The files for the
// desktop (manual pages, desktop entry, icons, completion) are checked with
// the tools that read them.

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>

#include "tests/support/firmware_files.h"
#include "tests/support/loader_log.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/stream_check.h"
#include "tools/sample_logos.h"

namespace {

namespace fs = std::filesystem;

// Each entry serves both as a program name for bin() and as the stem of its page, as in
// insignio-encode.1.gz, so a name added here needs an installed program and a page.
constexpr const char* MAN_PAGES[] = {"insignio", "insignio-encode", "insignio-image"};

// One installation serves a whole suite through the two static pointers: SetUpTestSuite fills
// them, SetUp checks the outcome before each test, and TearDownTestSuite frees them. The tests
// read the installed tree and do their writing in temporary folders of their own, so that they can
// run in any order. Completion derives from this class and is a suite of its own to GoogleTest, so
// it makes a second installation.
class InstalledCopy : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // This comes first because prefix(), called in the next statement, dereferences
        // prefix_dir.
        prefix_dir = new TempDir;
        // The result is only stored here; SetUp judges it for each test. The --prefix option
        // replaces the prefix the build was configured with.
        install_result = new ProgramResult(
            run_program(INSIGNIO_CMAKE_COMMAND, {"--install", INSIGNIO_BUILD_DIR, "--prefix", prefix().string()}));
    }
    static void TearDownTestSuite()
    {
        delete install_result;
        delete prefix_dir;
    }
    // A fatal failure in SetUp keeps GoogleTest from running the test body, so a failed
    // installation is reported with CMake's own output and not as a row of missing files.
    void SetUp() override { ASSERT_EQ(install_result->exit_code, 0) << install_result->out << install_result->err; }

    static fs::path prefix() { return prefix_dir->path() / "usr"; }
    static fs::path bin(const std::string& program) { return prefix() / "bin" / program; }

    static TempDir* prefix_dir;
    static ProgramResult* install_result;
};
TempDir* InstalledCopy::prefix_dir = nullptr;
ProgramResult* InstalledCopy::install_result = nullptr;

// The whole file as a string, byte for byte, so that searches for "\n" see the line ends as they
// are stored.
std::string text_of(const fs::path& path)
{
    const std::vector<uint8_t> bytes = read_file_bytes(path);
    return std::string(bytes.begin(), bytes.end());
}

TEST_F(InstalledCopy, PutsEveryFileInItsFolder)
{
    // Paths are relative to the prefix. INSIGNIO_INSTALL_MODULEDIR is joined to the literal after
    // it by the preprocessor's string concatenation, so it has to be a string literal without a
    // trailing slash.
    std::vector<std::string> expected = {
        "bin/insignio",
        "bin/insignio-encode",
        "bin/insignio-image",
        "share/insignio/pal.par",
        "share/insignio/ntsc.par",
        "share/man/man1/insignio.1.gz",
        "share/man/man1/insignio-encode.1.gz",
        "share/man/man1/insignio-image.1.gz",
        "share/bash-completion/completions/insignio",
        "share/bash-completion/completions/insignio-encode",
        "share/bash-completion/completions/insignio-image",
        "share/doc/insignio/copyright",
        "share/doc/insignio/changelog.gz",
        INSIGNIO_INSTALL_MODULEDIR "/insignio-slice-check",
    };
    // An ordinary if, so the macro must have a value in both kinds of build; leaving it undefined
    // for a build without the dialog would not compile.
    if (INSIGNIO_WITH_DIALOG) {
        expected.insert(expected.end(), {INSIGNIO_INSTALL_MODULEDIR "/insignio-dialog.so",
                                         "share/applications/insignio.desktop",
                                         "share/mime/packages/insignio.xml",
                                         "share/icons/hicolor/scalable/apps/insignio.svg",
                                         "share/icons/hicolor/48x48/apps/insignio.png"});
    }
    for (const std::string& file : expected)
        EXPECT_TRUE(fs::is_regular_file(prefix() / file)) << file;
    // With a second copy beside the programs, a successful conversion would not tell which of the
    // two files had been read.
    EXPECT_FALSE(fs::exists(prefix() / "bin/pal.par"));
    // Checked in both directions: the module must be there in a build with the dialog and must be
    // absent in one without it.
    EXPECT_EQ(fs::exists(prefix() / INSIGNIO_INSTALL_MODULEDIR / "insignio-dialog.so"), bool(INSIGNIO_WITH_DIALOG));
}

// Convert-only and a batch update from the installed programs: both need the
// PAL parameter file, which is only in share/insignio. The update writes the
// very stream convert-only made for the same room.
TEST_F(InstalledCopy, ConvertsAndUpdatesWithTheInstalledParameterFiles)
{
    TempDir work;
    const fs::path card = work.file("card.bmp");
    write_file_bytes(card, make_bmp24(720, 576, sample_logo(SampleLogo::TestCard, 720, 576)));

    // The picture's folder is also the working folder, and the stream is expected beside the
    // picture as card.m2v.
    const ProgramResult converted = run_program(bin("insignio"), {"-c", card.string()}, work.path());
    ASSERT_EQ(converted.exit_code, 0) << converted.err;
    const DecodeResult decoded = decode_with_ffmpeg(work.file("card.m2v"), PictureLayout{720, 576, 1});
    EXPECT_EQ(decoded.exit_code, 0) << decoded.errors;
    EXPECT_EQ(decoded.frames.size(), 1u);

    const fs::path image = work.file("fw.abs");
    // The boot room has to be the one convert-only encodes for, because the streams are compared
    // byte for byte at the end.
    const ProgramResult created =
        run_program(bin("insignio-image"), {"create", image.string(), "--room", "boot=0x7800"}, work.path());
    ASSERT_EQ(created.exit_code, 0) << created.err;
    const ProgramResult updated = run_program(bin("insignio"), {image.string(), "-t", card.string()}, work.path());
    ASSERT_EQ(updated.exit_code, 0) << updated.err;
    // Extracted under another name, so that card.m2v from the first step is still there to compare
    // with.
    const ProgramResult extracted = run_program(
        bin("insignio-image"), {"extract", image.string(), "boot", work.file("boot.m2v").string()}, work.path());
    ASSERT_EQ(extracted.exit_code, 0) << extracted.err;
    EXPECT_EQ(read_file_bytes(work.file("boot.m2v")), read_file_bytes(work.file("card.m2v")));
}

#if INSIGNIO_WITH_DIALOG
TEST_F(InstalledCopy, InteractiveModeLoadsTheInstalledDialogModule)
{
    const InteractiveStart start = start_interactive_mode(bin("insignio"), "insignio-dialog.so");
    EXPECT_TRUE(start.module_initialised) << start.err;
    EXPECT_TRUE(start.still_running);
    const fs::path module = prefix() / INSIGNIO_INSTALL_MODULEDIR / "insignio-dialog.so";
    // The full path is looked for because the build folder holds a module with the same file name;
    // the name alone would not show which one was loaded.
    EXPECT_NE(start.err.find("calling init: " + module.string()), std::string::npos);
}

TEST_F(InstalledCopy, DesktopEntryIsValid)
{
    const ProgramResult r =
        run_program("/usr/bin/desktop-file-validate", {(prefix() / "share/applications/insignio.desktop").string()});
    EXPECT_EQ(r.exit_code, 0);
    // The validator can print warnings or hints and still exit with 0, so its output must be empty
    // as well.
    EXPECT_EQ(r.out + r.err, "");
    const std::string entry = text_of(prefix() / "share/applications/insignio.desktop");
    // A file manager passes the file opened; every type listed is one the
    // program opens alone (insignio FILE).
    EXPECT_NE(entry.find("\nExec=insignio %f\n"), std::string::npos);
    // The line breaks at both ends make this a match of the whole line: a type added, dropped or
    // moved in the entry has to be changed here too.
    EXPECT_NE(entry.find("\nMimeType=application/x-insignio-firmware;image/bmp;image/png;image/jpeg;image/gif;image/tiff;image/webp;\n"),
              std::string::npos);
    EXPECT_NE(entry.find("\nIcon=insignio\n"), std::string::npos);
}

// The images' file type, read by the tool that builds the desktop's MIME
// database: *.abs is the type, *.bin is left to the generic one.
TEST_F(InstalledCopy, FirmwareFileTypeNamesAbsImages)
{
    TempDir data;
    const fs::path mime = data.file("mime");
    fs::create_directories(mime / "packages");
    // The tool writes its database into the folder it is given, so it works on a copy and the
    // installed tree stays as it was.
    fs::copy_file(prefix() / "share/mime/packages/insignio.xml", mime / "packages/insignio.xml");
    // A data folder the desktop searches, so that the tool only warns about the file.
    ScopedEnvironment environment;
    environment.set("XDG_DATA_DIRS", data.path().string());
    const ProgramResult r = run_program("/usr/bin/update-mime-database", {mime.string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string globs = text_of(mime / "globs2");
    // A line of globs2 is weight:type:pattern. Starting the search at the first colon accepts
    // whatever weight the type has.
    EXPECT_NE(globs.find(":application/x-insignio-firmware:*.abs\n"), std::string::npos) << globs;
    // The XML file copied above is the only package in this folder, so a *.bin pattern could come
    // from nowhere else.
    EXPECT_EQ(globs.find("*.bin"), std::string::npos) << globs;
    EXPECT_NE(text_of(mime / "subclasses").find("application/x-insignio-firmware application/octet-stream"),
              std::string::npos);
}
#endif

TEST_F(InstalledCopy, ManualPagesRenderWithoutWarnings)
{
    for (const char* page : MAN_PAGES) {
        SCOPED_TRACE(page);
        ScopedEnvironment environment;
        // A fixed width keeps line breaking, and the warnings that depend on it, the same on every
        // terminal.
        environment.set("MANWIDTH", "80");
        // With -l the argument is a file to render, not a page name to look up, so a page
        // installed on the system cannot take its place. Formatter warnings go to the error
        // output, which must stay empty.
        const ProgramResult r = run_program(
            "/usr/bin/man", {"--warnings", "-l", (prefix() / "share/man/man1" / (std::string(page) + ".1.gz")).string()});
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_NE(r.out.find("SYNOPSIS"), std::string::npos);
        EXPECT_NE(r.out.find("EXIT STATUS"), std::string::npos);
        EXPECT_NE(r.out.find("EXAMPLES"), std::string::npos);
    }
}

// Every option a program's usage names is described in its manual page.
TEST_F(InstalledCopy, ManualPagesDescribeEveryOptionOfTheUsage)
{
    // An option counts only at the start of the text or after a space, bracket, bar or comma, so
    // the hyphen in "convert-only" starts none. The name ends at the first other character:
    // "[--backup[=CONTROL]]" gives "--backup".
    const std::regex option(R"((?:^|[\s\[|(,])(--?[A-Za-z][A-Za-z0-9-]*))");
    for (const char* page : MAN_PAGES) {
        SCOPED_TRACE(page);
        const ProgramResult help = run_program(bin(page), {"--help"});
        // Both streams are joined, so it does not matter which one a program prints its usage to.
        const std::string usage = help.out + help.err;
        // The page's source is searched because the installed page is compressed and a rendered
        // one may break words at line ends.
        std::string source = text_of(fs::path(INSIGNIO_SOURCE_DIR) / "packaging/man" / (std::string(page) + ".1"));
        // Roff pages write a literal hyphen as "\-"; this turns "\-\-fit" into "--fit" so that
        // names can be compared.
        source = std::regex_replace(source, std::regex(R"(\\-)"), "-");
        // The iterator points into usage, which therefore has to outlive the loop. The
        // default-constructed end marks the end of the matches.
        for (std::sregex_iterator it(usage.begin(), usage.end(), option), end; it != end; ++it) {
            const std::string name = (*it)[1];
            // The characters around the name may not be letters, digits or hyphens, so "-d" is not
            // satisfied by "-db" or "--dry-run". The name itself holds only such characters and
            // needs no escaping in the pattern.
            EXPECT_TRUE(std::regex_search(source, std::regex("(^|[^A-Za-z0-9-])" + name + "([^A-Za-z0-9-]|$)")))
                << name << " is not in the manual page";
        }
    }
}

// The completions bash offers for a command line, sorted.
std::vector<std::string> completions(const fs::path& completion_file, const std::vector<std::string>& words,
                                     const fs::path& working_dir)
{
    // Plays the part of bash's Tab key: it loads the completion file, sets the variables bash
    // would set, calls the registered function and prints COMPREPLY, one entry a line.
    // {"insignio", "a.abs", "--d"} becomes COMP_WORDS=('insignio' 'a.abs' '--d' ) with
    // COMP_CWORD=2. The quotes keep an empty last word as an element of its own; words must not be
    // empty or contain a single quote.
    std::string script = "source '" + completion_file.string() + "'; COMP_WORDS=(";
    for (const std::string& word : words)
        script += "'" + word + "' ";
    // The function's name is read from what "complete -p" prints, after -F, so the test does not
    // depend on it. It is called without arguments and has only the COMP_ variables to go by.
    script += "); COMP_CWORD=" + std::to_string(words.size() - 1) + "; f=$(complete -p '" + words[0] +
              "' | sed 's/.*-F \\([^ ]*\\) .*/\\1/'); $f; printf '%s\\n' \"${COMPREPLY[@]}\"";
    // File names are completed relative to the working folder, so bash is started in the one with
    // the test's files.
    const ProgramResult r = run_program("/bin/bash", {"-c", script}, working_dir);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::vector<std::string> lines;
    // With nothing in COMPREPLY, printf still prints one empty line; skipping empty lines turns
    // that into an empty list.
    for (size_t at = 0, end; (end = r.out.find('\n', at)) != std::string::npos; at = end + 1) {
        if (end > at)
            lines.push_back(r.out.substr(at, end - at));
    }
    // Sorted by byte value, so the expected lists must be in that order too.
    std::sort(lines.begin(), lines.end());
    return lines;
}

// The first word names the program and also picks the completion file to load.
struct CompletionCase {
    const char* name;
    std::vector<std::string> words;  // the last one is being completed
    std::vector<std::string> expected;
};

// InstalledCopy already is a testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would add a second Test base.
class Completion : public InstalledCopy, public testing::WithParamInterface<CompletionCase> {};

TEST_P(Completion, OffersWhatTheWordTakes)
{
    TempDir dir;
    // Empty files will do, as only names are tested. Upper-case extensions must be recognised too,
    // and notes.doc is in no expected list, so offering it anywhere fails.
    for (const char* file : {"a.abs", "b.BIN", "card.bmp", "photo.JPG", "pic.png", "boot.m2v", "lang.txt",
                             "chan.df2", "pal.par", "notes.doc", "frame.ppm"})
        write_file_bytes(dir.file(file), std::string());
    fs::create_directory(dir.file("sub"));
    const fs::path file = prefix() / "share/bash-completion/completions" / GetParam().words[0];
    // The whole lists are compared, so a superfluous offer fails as much as a missing one.
    EXPECT_EQ(completions(file, GetParam().words, dir.path()), GetParam().expected);
}

// Each case's name becomes part of the test's name, so it must be unique and made of letters and
// digits. The cases with "=" as a word of its own belong with ImagesAfterBareBackup: --backup
// takes a type only after the equals sign, so the word after a bare --backup is completed as an
// image.
INSTANTIATE_TEST_SUITE_P(
    Words, Completion,
    testing::Values(
        CompletionCase{"ImageCommand", {"insignio-image", "l"}, {"list"}},
        CompletionCase{"ImageKinds", {"insignio-image", "extract", "a.abs", "b"}, {"blockdata", "boot"}},
        CompletionCase{"ImageKindsAfterRaw", {"insignio-image", "extract", "--raw", "a.abs", "m"}, {"menu"}},
        CompletionCase{"ImageCreateOptions", {"insignio-image", "create", "x.abs", "--o"}, {"--omit"}},
        CompletionCase{"ImageCreateForce", {"insignio-image", "create", "--f"}, {"--force"}},
        CompletionCase{"BitmapForce", {"insignio-image", "bitmap", "--f"}, {"--force"}},
        CompletionCase{"BitmapKindsAfterForce", {"insignio-image", "bitmap", "--force", "card.bmp", "c"}, {"card"}},
        CompletionCase{"NothingForTheRoom", {"insignio", "-c", "card.bmp", "--room", ""}, {}},
        CompletionCase{"FirstWordImagesPicturesAndStreams",
                       {"insignio", ""},
                       {"a.abs", "b.BIN", "boot.m2v", "card.bmp", "photo.JPG", "pic.png", "sub"}},
        CompletionCase{"Images", {"insignio", "-t", "card.bmp", ""}, {"a.abs", "b.BIN", "sub"}},
        CompletionCase{"Logos", {"insignio", "a.abs", "-T", ""}, {"boot.m2v", "card.bmp", "photo.JPG", "pic.png", "sub"}},
        CompletionCase{"ConvertOnlyPictures", {"insignio", "-c", "card.bmp", ""}, {"card.bmp", "photo.JPG", "pic.png", "sub"}},
        CompletionCase{"LanguageFile", {"insignio", "a.abs", "-d", ""}, {"lang.txt", "sub"}},
        CompletionCase{"DatabaseFile", {"insignio", "a.abs", "-db", ""}, {"chan.df2", "sub"}},
        CompletionCase{"FitModes", {"insignio", "a.abs", "--fit", ""}, {"crop", "letterbox", "stretch"}},
        // Bash splits "--fit=c" into three words at the '='.
        CompletionCase{"FitModeAfterEquals", {"insignio", "a.abs", "--fit", "=", "c"}, {"crop"}},
        CompletionCase{"FitModesRightAfterEquals", {"insignio", "a.abs", "--fit", "="}, {"crop", "letterbox", "stretch"}},
        CompletionCase{"DryRun", {"insignio", "a.abs", "--d"}, {"--dry-run"}},
        CompletionCase{"BackupOptions", {"insignio", "a.abs", "--b"}, {"--backup", "--best"}},
        CompletionCase{"SuffixOption", {"insignio", "a.abs", "--s"}, {"--suffix"}},
        CompletionCase{"BackupControlAfterEquals", {"insignio", "a.abs", "--backup", "=", "n"},
                       {"never", "nil", "none", "numbered"}},
        CompletionCase{"ImagesAfterBareBackup", {"insignio", "--backup", ""}, {"a.abs", "b.BIN", "sub"}},
        CompletionCase{"Options", {"insignio", "a.abs", "--n"}, {"--ntsc"}},
        CompletionCase{"EncoderParameters", {"insignio-encode", ""}, {"pal.par", "sub"}},
        CompletionCase{"EncoderInputWithoutExtension", {"insignio-encode", "pal.par", "out.m2v", "fr"}, {"frame"}}),
    [](const testing::TestParamInfo<CompletionCase>& info) { return std::string(info.param.name); });

TEST_F(InstalledCopy, CompletionFileIsValidBash)
{
    // With -n bash parses the file without running it. The files of the other two programs are
    // loaded by the Completion cases, which also require an empty error output.
    const ProgramResult r =
        run_program("/bin/bash", {"-n", (prefix() / "share/bash-completion/completions/insignio").string()});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "");
}

}  // namespace
