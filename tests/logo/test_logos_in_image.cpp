// The text of a stream's size against its room; the logos of an image whose
// chain scans but whose logo chunk holds no payload to read.
#include <gtest/gtest.h>

#include "firmware/chunk_format.h"
#include "logo/logos_in_image.h"
#include "tests/support/firmware_files.h"
#include "tests/support/test_files.h"

namespace {

TEST(BytesOfRoomText, GroupsThousandsWithCommas)
{
    EXPECT_EQ(BytesOfRoomText(30566, 30592), "30,566 of 30,592 bytes");
    EXPECT_EQ(BytesOfRoomText(0, 999), "0 of 999 bytes");
    EXPECT_EQ(BytesOfRoomText(1000, 2097024), "1,000 of 2,097,024 bytes");
}

// The scan takes a chunk whose room is smaller than a header, or whose
// data_length ends inside it, when it is marked NCRC: the reason says what
// the boot chunk lacks, not that the file changed while it was read.
TEST(ReadLogosInImage, ALogoChunkWithoutRoomForItsPayloadIsNamedWithWhatItLacks)
{
    constexpr uint32_t BOOT_ID = 0x02FD0100;
    constexpr uint32_t LAST_ID = 0x07F80000;
    const std::vector<TestChunk> chunks = {{0x00000001, 0x100, {}}, {BOOT_ID, 0x400, {}, true}, {LAST_ID, 0, {}}};
    const uint32_t boot = chunk_offset(chunks, 1);
    const struct {
        uint32_t room;
        uint32_t dataLength;
        const char* reason;
    } cases[] = {
        {100, 0, "the boot chunk's room of 100 bytes cannot hold its 128-byte header"},
        {0x400, 50, "the boot chunk's data_length of 50 bytes ends inside its header"},
    };
    TempDir dir;
    const std::string path = dir.file("fw.abs").string();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        std::vector<uint8_t> image = make_image(chunks);
        put_be32(image, boot + CHUNK_DATA_LENGTH_OFFSET, c.dataLength);
        if (c.room != 0x400) {
            // The last chunk's header moves up to the end of the smaller room.
            const uint32_t last = boot + c.room;
            put_be32(image, boot + 8, c.room);
            put_be32(image, last, LAST_ID);
            put_be32(image, last + CHUNK_DATA_LENGTH_OFFSET, CHUNK_HEADER_BODY_SIZE);
            put_be32(image, last + 8, 0);
            put_be32(image, last + CHUNK_CRC_OFFSET, CHUNK_CRC_NONE);
        }
        write_file_bytes(path, image);
        const Result<std::array<LogoInImage, 3>> logos = ReadLogosInImage(path);
        ASSERT_FALSE(logos);
        EXPECT_EQ(logos.Error().path, path);
        EXPECT_EQ(logos.Error().reason, c.reason);
    }
}

}  // namespace
