// The program's own files are found beside it (build folder) or in the
// installed folders relative to it; modules are loaded with all their symbols
// bound at once.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/install_layout.h"
#include "platform/loadable_module.h"
#include "tests/support/test_files.h"

namespace {

// The two flags say which copies of the file are made before the lookup. The name becomes part of
// the test's name, so it may hold only letters, digits and underscores.
struct ParameterCase {
    const char* name;
    bool besideProgram;
    bool installed;
    const char* expected;  // relative to the prefix
};

class ParameterFileLookup : public testing::TestWithParam<ParameterCase> {};

// Both folders exist in every case, so only the presence of the files can decide the result.
TEST_P(ParameterFileLookup, ProgramFolderFirstThenShareInsignio)
{
    const ParameterCase& c = GetParam();
    TempDir prefix;
    std::filesystem::create_directories(prefix.file("bin"));
    std::filesystem::create_directories(prefix.file("share/insignio"));
    if (c.besideProgram)
        write_file_bytes(prefix.file("bin/pal.par"), std::string("beside"));
    if (c.installed)
        write_file_bytes(prefix.file("share/insignio/pal.par"), std::string("installed"));
    // The lookup is given the program's folder with its closing slash, the form GetProgramFolder
    // returns.
    const std::string programFolder = prefix.file("bin").string() + "/";
    EXPECT_EQ(FindParameterFile("pal.par", programFolder), prefix.file(c.expected).string());
}

// With neither copy present the lookup still gives a path, the one in the program folder, so a
// caller has to be ready for the opening to fail.
INSTANTIATE_TEST_SUITE_P(Layouts, ParameterFileLookup,
                         testing::Values(ParameterCase{"BuildFolder", true, false, "bin/pal.par"},
                                         ParameterCase{"Installed", false, true, "share/insignio/pal.par"},
                                         ParameterCase{"BothPreferTheProgramFolder", true, true, "bin/pal.par"},
                                         ParameterCase{"NeitherNamesTheProgramFolder", false, false, "bin/pal.par"}),
                         [](const testing::TestParamInfo<ParameterCase>& info) { return std::string(info.param.name); });

TEST(ParameterFileLookup, AFolderOfThatNameIsNotAFile)
{
    TempDir prefix;
    // This makes pal.par itself a directory. A lookup that asked only whether the path exists
    // would stop here and never reach the installed file.
    std::filesystem::create_directories(prefix.file("bin/pal.par"));
    std::filesystem::create_directories(prefix.file("share/insignio"));
    write_file_bytes(prefix.file("share/insignio/pal.par"), std::string("installed"));
    EXPECT_EQ(FindParameterFile("pal.par", prefix.file("bin").string() + "/"),
              prefix.file("share/insignio/pal.par").string());
}

// insignio-encode's PARFILE: the user's file in the working directory
// first, then the program folder's, then the installed one; a name found
// nowhere, or one in the working directory, comes back as written.
TEST(NamedParameterFile, WorkingDirectoryThenProgramFolderThenShareInsignio)
{
    // The copies are added from the least preferred place to the most preferred, and none is
    // removed, so each new file must take over from the one before. The bare name is expected
    // twice for different reasons: first because no copy exists, later because the working
    // directory has one.
    TempDir prefix;
    std::filesystem::create_directories(prefix.file("bin"));
    std::filesystem::create_directories(prefix.file("share/insignio"));
    std::filesystem::create_directories(prefix.file("work"));
    // The working directory belongs to the whole process. It is put back at the end, as later
    // tests would otherwise start in a temporary folder that is gone. The checks between are
    // EXPECT, which do not return early and skip that step.
    const std::filesystem::path old_dir = std::filesystem::current_path();
    std::filesystem::current_path(prefix.file("work"));
    const std::string programFolder = prefix.file("bin").string() + "/";
    EXPECT_EQ(FindNamedParameterFile("pal.par", programFolder), "pal.par");
    write_file_bytes(prefix.file("share/insignio/pal.par"), std::string("installed"));
    EXPECT_EQ(FindNamedParameterFile("pal.par", programFolder), prefix.file("share/insignio/pal.par").string());
    write_file_bytes(prefix.file("bin/pal.par"), std::string("beside"));
    EXPECT_EQ(FindNamedParameterFile("pal.par", programFolder), prefix.file("bin/pal.par").string());
    write_file_bytes(prefix.file("work/pal.par"), std::string("the user's"));
    EXPECT_EQ(FindNamedParameterFile("pal.par", programFolder), "pal.par");
    EXPECT_EQ(FindNamedParameterFile("/no/such.par", programFolder), "/no/such.par");
    std::filesystem::current_path(old_dir);
}

// The window's translations: the build's bin/translations, else the
// installed share/insignio/translations.
TEST(TranslationsFolder, ProgramFolderFirstThenShareInsignio)
{
    TempDir prefix;
    std::filesystem::create_directories(prefix.file("bin"));
    const std::string programFolder = prefix.file("bin").string() + "/";
    // The installed folder has not been made at this point: it is the answer whenever the program
    // folder has no translations, whether or not it exists. Both answers end with a slash.
    EXPECT_EQ(FindTranslationsFolder(programFolder), prefix.file("share/insignio/translations").string() + "/");
    std::filesystem::create_directories(prefix.file("bin/translations"));
    EXPECT_EQ(FindTranslationsFolder(programFolder), programFolder + "translations/");
}

// The module folder is a string literal set by the build and joined to its neighbours at compile
// time. It replaces the last part of the program folder: if it were "lib/m", "/opt/x/bin/" would
// give "/opt/x/lib/m/".
TEST(ModuleFolders, ProgramFolderThenTheInstalledModuleFolder)
{
    EXPECT_EQ(ModuleFolders("/opt/x/bin/"),
              (std::vector<std::string>{"/opt/x/bin/", "/opt/x/" INSIGNIO_INSTALL_MODULEDIR "/"}));
}

TEST(LoadModuleEntry, GivesTheFunctionOfALoadedModule)
{
    // A name without a slash is searched for by the dynamic loader in its own folders, so the test
    // needs no path to the C maths library.
    const Result<void*> entry = LoadModuleEntry("libm.so.6", "cos");
    ASSERT_TRUE(entry.Ok()) << entry.Error().Describe();
    // The entry comes as a plain pointer, and the caller must cast it to the function's true type,
    // because nothing checks the signature. The cosine of 0 is exactly 1, so equality is a fair
    // test.
    EXPECT_EQ(reinterpret_cast<double (*)(double)>(*entry)(0.0), 1.0);
}

TEST(LoadModuleEntry, NamesTheModuleAndTheReason)
{
    TempDir dir;
    const std::string missing = dir.file("absent.so").string();
    const Result<void*> absent = LoadModuleEntry(missing, "entry");
    ASSERT_FALSE(absent.Ok());
    // The whole text is compared, so the module's path must stand in it once and not be repeated
    // inside the reason.
    EXPECT_EQ(absent.Error().Describe(), missing + ": cannot open shared object file: No such file or directory");

    const std::string notModule = dir.file("text.so").string();
    // These 12 bytes are fewer than an ELF header has, which is why the loader's complaint is
    // "file too short". A longer text would be refused with different words.
    write_file_bytes(notModule, std::string("not a module"));
    const Result<void*> garbage = LoadModuleEntry(notModule, "entry");
    ASSERT_FALSE(garbage.Ok());
    EXPECT_EQ(garbage.Error().path, notModule);
    EXPECT_NE(garbage.Error().reason.find("file too short"), std::string::npos) << garbage.Error().reason;

    // Here the module loads and only the symbol is missing. The path must be the name as it was
    // asked for. The reason is searched for a part of the loader's message, since the rest can
    // hold the place where this system keeps the library.
    const Result<void*> noEntry = LoadModuleEntry("libm.so.6", "NoSuchEntry");
    ASSERT_FALSE(noEntry.Ok());
    EXPECT_EQ(noEntry.Error().path, "libm.so.6");
    EXPECT_NE(noEntry.Error().reason.find("undefined symbol: NoSuchEntry"), std::string::npos)
        << noEntry.Error().reason;
}

}  // namespace
