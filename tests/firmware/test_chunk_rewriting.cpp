#include "firmware/chunk_rewriting.h"

#include <gtest/gtest.h>

#include "firmware/crc32.h"
#include "firmware/firmware_image.h"
#include "platform/text.h"
#include "tests/support/firmware_files.h"

namespace {

constexpr size_t BOOT = 1;  // index of the boot logo in standard_chunks()

class ReplaceChunk : public testing::Test {
protected:
    Status replace_boot_with(const std::vector<uint8_t>& data)
    {
        return ReplaceChunkData(image, {chunk_offset(chunks, BOOT), STANDARD_LOGO_ROOM}, data);
    }
    std::vector<uint8_t> expected_with_boot_payload(const std::vector<uint8_t>& payload) const
    {
        std::vector<TestChunk> changed = chunks;
        changed[BOOT].payload = payload;
        return make_image(changed, "V1.0");
    }

    std::vector<TestChunk> chunks = standard_chunks();
    std::vector<uint8_t> image = make_image(chunks, "V1.0");
};

TEST_F(ReplaceChunk, WritesPayloadLengthCrcAndZeroFiller)
{
    const std::vector<uint8_t> data{0xDE, 0xAD, 0xBE, 0xEF, 0x01};
    ASSERT_TRUE(replace_boot_with(data));
    ASSERT_EQ(image, expected_with_boot_payload(data));
    // The same, spelled out for the changed chunk.
    const size_t at = chunk_offset(chunks, BOOT);
    EXPECT_EQ(get_be32(image, at + 4), 117u);
    EXPECT_EQ(get_be32(image, at + 12), CrcBitwise(0xFFFFFFFF, image.data() + at + 16, 117));
    EXPECT_TRUE(std::equal(data.begin(), data.end(), image.begin() + static_cast<ptrdiff_t>(at + 128)));
    EXPECT_TRUE(std::all_of(image.begin() + static_cast<ptrdiff_t>(at + 133),
                            image.begin() + static_cast<ptrdiff_t>(at + STANDARD_LOGO_ROOM),
                            [](uint8_t b) { return b == 0; }));
}

TEST_F(ReplaceChunk, PayloadMayFillTheRoomExactly)
{
    const std::vector<uint8_t> data = pattern_bytes(STANDARD_LOGO_ROOM - 128, 77);
    ASSERT_TRUE(replace_boot_with(data));
    EXPECT_EQ(image, expected_with_boot_payload(data));
}

TEST_F(ReplaceChunk, OneByteMoreIsTooBigAndLeavesTheImageAlone)
{
    const std::vector<uint8_t> before = image;
    const Status status = replace_boot_with(pattern_bytes(STANDARD_LOGO_ROOM - 128 + 1, 77));
    ASSERT_FALSE(status);
    EXPECT_EQ(status.Error().reason, "897 bytes do not fit the chunk's room of 896 bytes");
    EXPECT_EQ(image, before);
}

TEST_F(ReplaceChunk, EmptyDataLeavesOnlyTheHeader)
{
    ASSERT_TRUE(replace_boot_with({}));
    EXPECT_EQ(image, expected_with_boot_payload({}));
    EXPECT_EQ(get_be32(image, chunk_offset(chunks, BOOT) + 4), 112u);
}

TEST_F(ReplaceChunk, ShorterPayloadLeavesNoOldBytesBehind)
{
    ASSERT_TRUE(replace_boot_with(pattern_bytes(300, 5)));
    ASSERT_TRUE(replace_boot_with({1, 2, 3}));
    EXPECT_EQ(image, expected_with_boot_payload({1, 2, 3}));
}

TEST_F(ReplaceChunk, NcrcChunkKeepsItsMark)
{
    chunks[BOOT].ncrc = true;
    image = make_image(chunks, "V1.0");
    ASSERT_TRUE(replace_boot_with({9, 9}));
    EXPECT_EQ(image, expected_with_boot_payload({9, 9}));
    EXPECT_EQ(get_be32(image, chunk_offset(chunks, BOOT) + 12), 0x4E435243u);
    EXPECT_EQ(get_be32(image, chunk_offset(chunks, BOOT) + 4), 114u);
}

TEST_F(ReplaceChunk, ImageScansAgainWithTheSameLocations)
{
    CFirmwareImage scanner;
    ASSERT_EQ(*scanner.ScanBytes(image, "fw.abs"), 9);
    const ChunkLocation boot = scanner.Location(ChunkKind::BootLogo);
    const ChunkLocation db = scanner.Location(ChunkKind::DefaultDb);
    ASSERT_TRUE(replace_boot_with(pattern_bytes(500, 3)));
    ASSERT_TRUE(ReplaceChunkData(image, db, pattern_bytes(STANDARD_DATA_ROOM - 128, 4)));
    ASSERT_EQ(*scanner.ScanBytes(image, "fw.abs"), 9);
    EXPECT_EQ(scanner.Location(ChunkKind::BootLogo), boot);
    EXPECT_EQ(scanner.Location(ChunkKind::DefaultDb), db);
}

TEST_F(ReplaceChunk, AbsentLocationChangesNothing)
{
    const std::vector<uint8_t> before = image;
    EXPECT_TRUE(ReplaceChunkData(image, {0, 0x400}, pattern_bytes(10, 1)));
    EXPECT_TRUE(ReplaceChunkData(image, {0x400, 0}, pattern_bytes(10, 1)));
    EXPECT_EQ(image, before);
}

// A location from a scan of other bytes must not write past the end.
TEST_F(ReplaceChunk, RoomPastTheEndOfTheImageFails)
{
    const std::vector<uint8_t> before = image;
    EXPECT_FALSE(ReplaceChunkData(image, {static_cast<uint32_t>(before.size()) - 0x100, 0x200}, pattern_bytes(10, 1)));
    EXPECT_EQ(image, before);
}

// Rooms smaller than a header hold no payload at all; nothing is written
// into the next chunk.
TEST_F(ReplaceChunk, RoomSmallerThanAHeaderHoldsNothing)
{
    const std::vector<uint8_t> before = image;
    const Status status = ReplaceChunkData(image, {chunk_offset(chunks, BOOT), 12}, {});
    ASSERT_FALSE(status);
    EXPECT_EQ(status.Error().reason, "0 bytes do not fit the chunk's room of 0 bytes");
    EXPECT_EQ(image, before);
}

class Stamp : public testing::Test {
protected:
    std::vector<uint8_t> original = make_image(standard_chunks(), "V1.0");
    std::vector<uint8_t> image = original;
};

TEST_F(Stamp, WritesTextZeroPaddingAndNcrc)
{
    ASSERT_TRUE(StampVersion(image, "V1.2"));
    std::vector<uint8_t> expected = original;
    const uint8_t field[16] = {'V', '1', '.', '2'};
    std::copy(field, field + 16, expected.begin() + 32);
    std::copy_n("NCRC", 4, expected.begin() + 12);
    EXPECT_EQ(image, expected);
    EXPECT_EQ(VersionText(image), "V1.2");

    CFirmwareImage scanner;
    EXPECT_EQ(*scanner.ScanBytes(image, "fw.abs"), 9);
}

TEST_F(Stamp, SixteenCharactersFillTheField)
{
    ASSERT_TRUE(StampVersion(image, "ABCDEFGHIJKLMNOP"));
    EXPECT_EQ(std::string(image.begin() + 32, image.begin() + 48), "ABCDEFGHIJKLMNOP");
    EXPECT_EQ(image[48], original[48]);
    EXPECT_EQ(VersionText(image), "ABCDEFGHIJKLMNOP");
}

TEST_F(Stamp, TextLongerThanTheFieldIsRefused)
{
    EXPECT_FALSE(StampVersion(image, "ABCDEFGHIJKLMNOPQ"));
    EXPECT_EQ(image, original);
}

TEST_F(Stamp, ImageTooShortForAHeaderIsRefused)
{
    image.assign(40, 0);
    EXPECT_FALSE(StampVersion(image, "V1"));
    EXPECT_EQ(image, std::vector<uint8_t>(40, 0));
}

// The version field is bytes 32 to 47 of the first chunk: a first chunk whose
// room ends before byte 48 would have the text written over the next chunk.
TEST_F(Stamp, FieldMustLieInsideTheFirstChunksRoom)
{
    for (const auto& [room, fits] : std::vector<std::pair<uint32_t, bool>>{{32, false}, {47, false}, {48, true}, {0, true}}) {
        SCOPED_TRACE(room);
        image = original;
        put_be32(image, 8, room);
        const std::vector<uint8_t> before = image;
        const Status status = StampVersion(image, "V9.9");
        EXPECT_EQ(status.Ok(), fits);
        if (!fits) {
            EXPECT_EQ(image, before);
            EXPECT_EQ(status.Error().reason,
                      "the first chunk's room of " + std::to_string(room) + " bytes cannot hold the version text at bytes 32 to 47");
        }
    }
}

TEST(Thousands, GroupsDigitsByThree)
{
    EXPECT_EQ(Thousands(0), "0");
    EXPECT_EQ(Thousands(999), "999");
    EXPECT_EQ(Thousands(30566), "30,566");
    EXPECT_EQ(Thousands(2097152), "2,097,152");
}

}  // namespace
