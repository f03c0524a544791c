/*
 * Checks the small helpers that the program builds on: its arguments and folders, the splitting of
 * paths, console messages, ASCII text comparison and the private temporary folder. Most tests pass
 * fixed input to one function and compare the answer, and they share no state, so their order does
 * not matter. The last one works on the disk and depends on object lifetimes, because the folder
 * is removed by the destructor of whichever object owns it.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <sstream>

#include "platform/file_io.h"
#include "platform/message_box.h"
#include "platform/process.h"
#include "platform/temp_folder.h"
#include "platform/text.h"
#include "tests/support/test_files.h"

namespace {

TEST(CommandLineArguments, KeepsEachArgumentWholeProgramFirst)
{
    // Spaces, quotes, a tab, a byte that is not UTF-8 and an empty last argument must all come
    // through unchanged, with no splitting or unquoting.
    const char* argv[] = {"/usr/bin/insignio", "/tmp/my fw.abs", "-t", "\"a b\"\t\xff.bmp", ""};
    EXPECT_EQ(CommandLineArguments(5, argv),
              (std::vector<std::string>{"/usr/bin/insignio", "/tmp/my fw.abs", "-t", "\"a b\"\t\xff.bmp", ""}));
    // The count decides how many are taken, not the length of the array.
    EXPECT_EQ(CommandLineArguments(1, argv), std::vector<std::string>{"/usr/bin/insignio"});
}

TEST(GetProgramFolder, IsTheFolderOfTheRunningProgram)
{
    const std::string folder = GetProgramFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    // Both sides are made canonical, so symbolic links and the closing slash make no difference.
    EXPECT_EQ(std::filesystem::canonical(folder), std::filesystem::canonical(INSIGNIO_BIN_DIR));
}

TEST(GetWorkingFolder, IsTheWorkingDirectoryEndingWithASlash)
{
    EXPECT_EQ(GetWorkingFolder(), std::filesystem::current_path().string() + "/");
}

TEST(IsAbsolutePath, BeginsWithASlash)
{
    EXPECT_TRUE(IsAbsolutePath("/a"));
    EXPECT_TRUE(IsAbsolutePath("/"));
    EXPECT_FALSE(IsAbsolutePath("a/b"));
    EXPECT_FALSE(IsAbsolutePath("./a"));
    EXPECT_FALSE(IsAbsolutePath("C:\\a"));
    EXPECT_FALSE(IsAbsolutePath(""));
}

TEST(PathParts, FolderAndNameOnEitherSideOfTheLastSlash)
{
    // A bare name lies in ".", a file in the root keeps "/" as its folder instead of an empty
    // text, and a path that ends with a slash has an empty name.
    const struct {
        const char* path;
        const char* folder;
        const char* name;
    } cases[] = {
        {"fw.abs", ".", "fw.abs"},         {"/fw.abs", "/", "fw.abs"},
        {"dir/fw.abs", "dir", "fw.abs"},   {"/srv/a b/fw.abs", "/srv/a b", "fw.abs"},
        {"dir/", "dir", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FolderOfPath(c.path), c.folder) << c.path;
        EXPECT_EQ(NameOfPath(c.path), c.name) << c.path;
    }
}

TEST(ConsoleInterface, MessageIsTheTextAndOneLineBreak)
{
    std::ostringstream err;
    CConsoleInterface ui(err);
    ui.MessageBox("size is too big");
    ui.MessageBox("ГОТОВО!!");
    EXPECT_EQ(err.str(), "size is too big\nГОТОВО!!\n");
}

TEST(Text, LowersAsciiLettersOnly)
{
    EXPECT_EQ(ToLowerAscii("-DB Fw.ABS Ä"), "-db fw.abs Ä");
    EXPECT_TRUE(EndsWithNoCase("LOGO.M2V", "m2v"));
    EXPECT_TRUE(EndsWithNoCase("bin", "bin"));
    // An ending longer than the text is simply no match.
    EXPECT_FALSE(EndsWithNoCase("in", "bin"));
    EXPECT_FALSE(EndsWithNoCase("fw.abs\"", "abs"));
}

TEST(TempFolder, IsPrivateAndRemovedWithItsContents)
{
    // Declared outside the block so that the path is still known once the folder's owner is gone.
    std::string path;
    {
        std::optional<CTempFolder> folder = CTempFolder::Create();
        ASSERT_TRUE(folder);
        path = folder->Path();
        EXPECT_EQ(path.back(), '/');
        struct stat st {};
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        write_file_bytes(path + "out.m2v", std::string("x"));
        CTempFolder moved = std::move(*folder);
        // Destroys the object that was moved from. It must no longer own the folder, or the file
        // would vanish here while "moved" still relies on it. The folder goes when "moved" leaves
        // the block.
        folder.reset();
        EXPECT_TRUE(std::filesystem::exists(path + "out.m2v"));
    }
    EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
