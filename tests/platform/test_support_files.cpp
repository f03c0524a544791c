/*
 * Checks the helpers for temporary folders, whole-file reads and writes, and running programs.
 * Removal is observed through a path copied out before the folder object dies. A missing file or
 * an unstartable program must throw, while a program's own nonzero exit code is returned as a
 * result.
 */
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

TEST(TempDir, IsRemovedWithItsContents)
{
    std::filesystem::path kept;
    {
        TempDir dir;
        kept = dir.path();
        std::filesystem::create_directory(dir.file("sub"));
        write_file_bytes(dir.path() / "sub" / "a.bin", std::vector<uint8_t>{1, 2, 3});
        ASSERT_TRUE(std::filesystem::is_directory(kept));
    }
    EXPECT_FALSE(std::filesystem::exists(kept));
}

TEST(FileBytes, RoundTripIncludingZeroBytes)
{
    TempDir dir;
    // Zero would cut short a C string, and 10 and 13 are the bytes a text-mode conversion could
    // change.
    const std::vector<uint8_t> bytes{0, 255, 0, 10, 13};
    write_file_bytes(dir.file("x"), bytes);
    EXPECT_EQ(read_file_bytes(dir.file("x")), bytes);
    EXPECT_THROW(read_file_bytes(dir.file("missing")), std::runtime_error);
}

TEST(RunProgram, CollectsBothStreamsExitCodeAndWorkingDir)
{
    TempDir dir;
    const ProgramResult r =
        run_program("/bin/sh", {"-c", "pwd; echo oops >&2; exit 3"}, dir.path());
    EXPECT_EQ(r.exit_code, 3);
    EXPECT_EQ(r.out, std::filesystem::canonical(dir.path()).string() + "\n");
    EXPECT_EQ(r.err, "oops\n");
}

TEST(RunProgram, ReportsAProgramThatCannotStart)
{
    EXPECT_THROW(run_program("/nonexistent/program", {}), std::system_error);
}
