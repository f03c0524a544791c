#include "image/chunk_rewriting.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "image/crc32.h"
#include "image/firmware_image.h"
#include "tests/support/firmware_files.h"
#include "tests/support/recording_interface.h"
#include "tests/support/test_files.h"

namespace {

constexpr size_t BOOT = 1;  // index of the boot logo in standard_chunks()

class ReplaceChunk : public testing::Test {
protected:
    ReplaceChunk() { write_file_bytes(dir.file("fw.abs"), make_image(chunks, "V1.0")); }

    int replace_boot_with(const std::vector<uint8_t>& data)
    {
        write_file_bytes(dir.file("data.bin"), data);
        return replace(chunk_offset(chunks, BOOT), STANDARD_LOGO_ROOM);
    }
    int replace(uint32_t offset, uint32_t room)
    {
        return ReplaceChunkData(ui, image_path(), dir.file("data.bin").string(), offset, room);
    }
    std::string image_path() const { return dir.file("fw.abs").string(); }
    std::vector<uint8_t> image() const { return read_file_bytes(image_path()); }
    std::vector<uint8_t> expected_with_boot_payload(const std::vector<uint8_t>& payload) const
    {
        std::vector<TestChunk> changed = chunks;
        changed[BOOT].payload = payload;
        return make_image(changed, "V1.0");
    }

    TempDir dir;
    RecordingInterface ui;
    std::vector<TestChunk> chunks = standard_chunks();
};

TEST_F(ReplaceChunk, WritesPayloadLengthCrcAndZeroFiller)
{
    const std::vector<uint8_t> data{0xDE, 0xAD, 0xBE, 0xEF, 0x01};
    ASSERT_EQ(replace_boot_with(data), 1);
    const std::vector<uint8_t> bytes = image();
    ASSERT_EQ(bytes, expected_with_boot_payload(data));
    // The same, spelled out for the changed chunk.
    const size_t at = chunk_offset(chunks, BOOT);
    EXPECT_EQ(get_be32(bytes, at + 4), 117u);
    EXPECT_EQ(get_be32(bytes, at + 12), CrcBitwise(0xFFFFFFFF, bytes.data() + at + 16, 117));
    EXPECT_TRUE(std::equal(data.begin(), data.end(), bytes.begin() + static_cast<ptrdiff_t>(at + 128)));
    EXPECT_TRUE(std::all_of(bytes.begin() + static_cast<ptrdiff_t>(at + 133),
                            bytes.begin() + static_cast<ptrdiff_t>(at + STANDARD_LOGO_ROOM),
                            [](uint8_t b) { return b == 0; }));
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(ReplaceChunk, PayloadMayFillTheRoomExactly)
{
    const std::vector<uint8_t> data = pattern_bytes(STANDARD_LOGO_ROOM - 128, 77);
    ASSERT_EQ(replace_boot_with(data), 1);
    EXPECT_EQ(image(), expected_with_boot_payload(data));
}

TEST_F(ReplaceChunk, OneByteMoreIsTooBigAndLeavesTheImageAlone)
{
    const std::vector<uint8_t> before = image();
    EXPECT_EQ(replace_boot_with(pattern_bytes(STANDARD_LOGO_ROOM - 128 + 1, 77)), 0);
    EXPECT_EQ(ui.messages, std::vector<std::string>{"size is too big"});
    EXPECT_EQ(image(), before);
}

TEST_F(ReplaceChunk, EmptyDataLeavesOnlyTheHeader)
{
    ASSERT_EQ(replace_boot_with({}), 1);
    const std::vector<uint8_t> bytes = image();
    EXPECT_EQ(bytes, expected_with_boot_payload({}));
    EXPECT_EQ(get_be32(bytes, chunk_offset(chunks, BOOT) + 4), 112u);
}

TEST_F(ReplaceChunk, ShorterPayloadLeavesNoOldBytesBehind)
{
    ASSERT_EQ(replace_boot_with(pattern_bytes(300, 5)), 1);
    ASSERT_EQ(replace_boot_with({1, 2, 3}), 1);
    EXPECT_EQ(image(), expected_with_boot_payload({1, 2, 3}));
}

TEST_F(ReplaceChunk, NcrcChunkKeepsItsMark)
{
    chunks[BOOT].ncrc = true;
    write_file_bytes(dir.file("fw.abs"), make_image(chunks, "V1.0"));
    ASSERT_EQ(replace_boot_with({9, 9}), 1);
    EXPECT_EQ(image(), expected_with_boot_payload({9, 9}));
    EXPECT_EQ(get_be32(image(), chunk_offset(chunks, BOOT) + 12), 0x4E435243u);
    EXPECT_EQ(get_be32(image(), chunk_offset(chunks, BOOT) + 4), 114u);
}

TEST_F(ReplaceChunk, ImageScansAgainWithTheSameLocations)
{
    CFirmwareImage scanner;
    scanner.m_strPath = image_path();
    ASSERT_EQ(scanner.ScanChunks(), 9);
    const ChunkLocation boot = scanner.m_locBootLogo;
    const ChunkLocation db = scanner.m_locDefaultDb;
    ASSERT_EQ(replace_boot_with(pattern_bytes(500, 3)), 1);
    write_file_bytes(dir.file("data.bin"), pattern_bytes(STANDARD_DATA_ROOM - 128, 4));
    ASSERT_EQ(replace(db.nOffset, db.nRoom), 1);
    ASSERT_EQ(scanner.ScanChunks(), 9);
    EXPECT_EQ(scanner.m_locBootLogo.nOffset, boot.nOffset);
    EXPECT_EQ(scanner.m_locBootLogo.nRoom, boot.nRoom);
    EXPECT_EQ(scanner.m_locDefaultDb.nOffset, db.nOffset);
}

TEST(ReplaceChunkData, AbsentLocationTouchesNoFile)
{
    RecordingInterface ui;
    EXPECT_EQ(ReplaceChunkData(ui, "/nonexistent/fw.abs", "/nonexistent/data", 0, 0x400), 1);
    EXPECT_EQ(ReplaceChunkData(ui, "/nonexistent/fw.abs", "/nonexistent/data", 0x400, 0), 1);
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(ReplaceChunk, MissingFilesFailSilently)
{
    const std::vector<uint8_t> before = image();
    EXPECT_EQ(ReplaceChunkData(ui, dir.file("none.abs").string(), image_path(), 0x100, 0x400), 0);
    EXPECT_EQ(ReplaceChunkData(ui, image_path(), dir.file("none.bin").string(), 0x100, 0x400), 0);
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(image(), before);
    EXPECT_FALSE(std::filesystem::exists(dir.file("none.abs")));
}

// The image may have changed since the scan that gave the location.
TEST_F(ReplaceChunk, RoomPastTheEndOfTheImageFails)
{
    const std::vector<uint8_t> before = image();
    write_file_bytes(dir.file("data.bin"), pattern_bytes(10, 1));
    EXPECT_EQ(replace(static_cast<uint32_t>(before.size()) - 0x100, 0x200), 0);
    EXPECT_EQ(image(), before);
}

// Writing is limited to a few bytes by a file size limit in a child process:
// the short write must come back as a failure.
TEST_F(ReplaceChunk, ShortWriteIsAFailure)
{
    write_file_bytes(dir.file("data.bin"), pattern_bytes(10, 1));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{1000, 1000};
        setrlimit(RLIMIT_FSIZE, &limit);
        _exit(ReplaceChunkData(ui, image_path(), dir.file("data.bin").string(), chunk_offset(chunks, BOOT),
                               STANDARD_LOGO_ROOM) == 0
                  ? 0
                  : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "a short write was reported as success";
}

class Stamp : public testing::Test {
protected:
    Stamp() { write_file_bytes(path(), original); }
    std::string path() const { return dir.file("fw.abs").string(); }

    TempDir dir;
    std::vector<uint8_t> original = make_image(standard_chunks(), "V1.0");
};

TEST_F(Stamp, WritesTextZeroPaddingAndNcrc)
{
    std::string image_version = "V1.0";
    ASSERT_EQ(StampVersion(path(), "V1.2", image_version), 1);
    EXPECT_EQ(image_version, "V1.2");
    std::vector<uint8_t> expected = original;
    const uint8_t field[16] = {'V', '1', '.', '2'};
    std::copy(field, field + 16, expected.begin() + 32);
    std::copy_n("NCRC", 4, expected.begin() + 12);
    EXPECT_EQ(read_file_bytes(path()), expected);

    CFirmwareImage scanner;
    scanner.m_strPath = path();
    EXPECT_EQ(scanner.ScanChunks(), 9);
}

TEST_F(Stamp, SecondCallWithTheSameTextWritesNothing)
{
    std::string image_version = "V1.0";
    ASSERT_EQ(StampVersion(path(), "V1.2", image_version), 1);
    std::filesystem::remove(path());
    EXPECT_EQ(StampVersion(path(), "V1.2", image_version), 1);
    EXPECT_FALSE(std::filesystem::exists(path()));
}

TEST_F(Stamp, SixteenCharactersFillTheField)
{
    std::string image_version;
    ASSERT_EQ(StampVersion(path(), "ABCDEFGHIJKLMNOP", image_version), 1);
    const std::vector<uint8_t> bytes = read_file_bytes(path());
    EXPECT_EQ(std::string(bytes.begin() + 32, bytes.begin() + 48), "ABCDEFGHIJKLMNOP");
    EXPECT_EQ(bytes[48], original[48]);
}

TEST_F(Stamp, FailureAfterTheTextWasTakenKeepsIt)
{
    std::string image_version = "V1.0";
    EXPECT_EQ(StampVersion(dir.file("none.abs").string(), "V2.0", image_version), 0);
    EXPECT_EQ(image_version, "V2.0");
    EXPECT_FALSE(std::filesystem::exists(dir.file("none.abs")));
}

TEST_F(Stamp, TextLongerThanTheFieldIsRefused)
{
    std::string image_version = "V1.0";
    EXPECT_EQ(StampVersion(path(), "ABCDEFGHIJKLMNOPQ", image_version), 0);
    EXPECT_EQ(image_version, "V1.0");
    EXPECT_EQ(read_file_bytes(path()), original);
}

TEST_F(Stamp, FileTooShortForTheFieldIsRefused)
{
    write_file_bytes(path(), std::vector<uint8_t>(40, 0));
    std::string image_version;
    EXPECT_EQ(StampVersion(path(), "V1", image_version), 0);
    EXPECT_EQ(read_file_bytes(path()), std::vector<uint8_t>(40, 0));
}

}  // namespace
