#include "firmware/firmware_image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>

#include "firmware/crc32.h"
#include "platform/file_io.h"
#include "tests/support/firmware_files.h"
#include "tests/support/test_files.h"

namespace {

constexpr uint32_t UNKNOWN_ID = 0x11EE0000;
constexpr uint32_t BOOT_ID = 0x02FD0100;
constexpr uint32_t RADIO_ID = 0x02FD0300;

// Scans BYTES as a file and, checking that both agree, in memory and through
// an open file.
int scan_bytes(const std::vector<uint8_t>& bytes, CFirmwareImage& image)
{
    TempDir dir;
    write_file_bytes(dir.file("fw.abs"), bytes);
    const std::string path = dir.file("fw.abs").string();
    const Result<int> scanned = image.ScanFile(path);
    const int count = scanned ? *scanned : 0;
    CFirmwareImage in_memory;
    const Result<int> from_bytes = in_memory.ScanBytes(bytes, "fw.abs");
    EXPECT_EQ(from_bytes ? *from_bytes : 0, count);
    EXPECT_EQ(in_memory.Location(ChunkKind::BootLogo), image.Location(ChunkKind::BootLogo));
    EXPECT_EQ(in_memory.Location(ChunkKind::RadioLogo), image.Location(ChunkKind::RadioLogo));
    CFileReader reader;
    EXPECT_TRUE(reader.Open(path));
    CFirmwareImage through_reader;
    const Result<int> from_file = through_reader.ScanFile(reader, "fw.abs");
    EXPECT_EQ(from_file ? *from_file : 0, count);
    return count;
}

int scan_bytes(const std::vector<uint8_t>& bytes)
{
    CFirmwareImage image;
    return scan_bytes(bytes, image);
}

std::vector<uint8_t> two_chunks_with_second(uint32_t second_id)
{
    return make_image({{UNKNOWN_ID, 0x100, pattern_bytes(10, 1)}, {second_id, 0, pattern_bytes(10, 2)}});
}

// A first chunk of room ROOM whose data_length is set to DATA_LENGTH after
// the fact (NCRC, so the CRC does not get in the way), and a last chunk.
std::vector<uint8_t> first_chunk_with_data_length(uint32_t room, uint32_t data_length)
{
    std::vector<uint8_t> bytes =
        make_image({{UNKNOWN_ID, room, {}, true}, {UNKNOWN_ID, 0, pattern_bytes(10, 2)}});
    put_be32(bytes, 4, data_length);
    return bytes;
}

std::vector<uint8_t> last_chunk_with(uint32_t data_length, uint32_t crc)
{
    std::vector<uint8_t> bytes = make_image({{UNKNOWN_ID, 0, {}}});
    put_be32(bytes, 4, data_length);
    put_be32(bytes, 12, crc);
    return bytes;
}

// A chain of COUNT chunks of room 15, each but the last with a CRC range that
// runs to the file's end, over every later chunk, and a last chunk of room 0.
// The first NCRC_COUNT chunks are NCRC, the others carry their right CRCs.
// A room below 16 lets the headers overlap: the low byte of each chunk's CRC
// is the next chunk's first id byte, whose complement is the second, inside
// the range; the next chunk's two free id bytes are chosen so that all hold.
std::vector<uint8_t> chain_of_wrapping_rooms(size_t count, size_t ncrc_count)
{
    constexpr size_t ROOM = 15;
    const size_t length = ROOM * (count - 1) + CHUNK_HEADER_SIZE;
    std::vector<uint8_t> bytes(length, 0);
    size_t pos = ROOM * (count - 1);
    put_be32(bytes, pos, UNKNOWN_ID);
    put_be32(bytes, pos + 12, CHUNK_CRC_NONE);
    for (size_t k = count - 1; k-- > 0;) {
        pos = ROOM * k;
        const size_t at = pos + CHUNK_CRC_START;
        const size_t data_length = length - at;
        uint32_t crc = CHUNK_CRC_NONE;
        if (k < ncrc_count) {
            bytes[at] = static_cast<uint8_t>(~crc & 0xFF);
        } else {
            bool found = false;
            for (int free = 0; free < 65536 && !found; ++free) {
                bytes[at + 1] = static_cast<uint8_t>(free);
                bytes[at + 2] = static_cast<uint8_t>(free >> 8);
                for (int complement = 0; complement < 256 && !found; ++complement) {
                    bytes[at] = static_cast<uint8_t>(complement);
                    crc = CrcUpdate(CRC_INITIAL, bytes.data() + at, data_length);
                    found = ((crc & 0xFF) ^ complement) == 0xFF;
                }
            }
            EXPECT_TRUE(found) << "no CRC for chunk " << k;
        }
        put_be32(bytes, pos + 4, static_cast<uint32_t>(data_length));
        put_be32(bytes, pos + 8, ROOM);
        put_be32(bytes, pos + 12, crc);
    }
    put_be32(bytes, 0, UNKNOWN_ID);
    return bytes;
}

struct ScanCase {
    const char* name;
    std::function<std::vector<uint8_t>()> bytes;
    int expected;
};

class ScanRule : public testing::TestWithParam<ScanCase> {};

TEST_P(ScanRule, GivesTheExpectedChunkCount)
{
    EXPECT_EQ(scan_bytes(GetParam().bytes()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScanRule,
    testing::Values(
        ScanCase{"EmptyFile", [] { return std::vector<uint8_t>{}; }, 0},
        ScanCase{"ShorterThanAHeader", [] { return std::vector<uint8_t>(127, 0); }, 0},
        ScanCase{"SingleLastChunkWithAnyId",
                 [] { return make_image({{0x12345678, 0, pattern_bytes(100, 3)}}); }, 1},
        ScanCase{"StandardChain", [] { return make_image(standard_chunks(), "V1.0"); }, 9},
        ScanCase{"ChainWithoutLastChunkRunsPastTheEnd",
                 [] { return make_image({{UNKNOWN_ID, 0x100, {}}, {UNKNOWN_ID, 0x100, {}}}); }, 0},
        ScanCase{"SecondChunkKindBytesNotComplementary", [] { return two_chunks_with_second(0x02FE0100); }, 0},
        ScanCase{"FirstChunkKindIsNotTested",
                 [] { return make_image({{0x02FE0100, 0x100, {}}, {UNKNOWN_ID, 0, {}}}); }, 2},
        ScanCase{"RoomOfExactly2MiB",
                 [] { return make_image({{UNKNOWN_ID, 0x200000, {}}, {UNKNOWN_ID, 0, {}}}); }, 2},
        ScanCase{"RoomAbove2MiB",
                 [] { return make_image({{UNKNOWN_ID, 0x200001, {}}, {UNKNOWN_ID, 0, {}}}); }, 0},
        ScanCase{"DataLengthFillsTheRoom", [] { return first_chunk_with_data_length(0x100, 0x100 - 16); }, 2},
        ScanCase{"DataLengthOneMoreThanTheRoom",
                 [] { return first_chunk_with_data_length(0x100, 0x100 - 16 + 1); }, 0},
        ScanCase{"NcrcChunkMayClaimDataPastTheEnd",
                 [] { return last_chunk_with(0x10000, 0x4E435243); }, 1},
        ScanCase{"CheckedDataPastTheEnd", [] { return last_chunk_with(113, 0x12345678); }, 0},
        ScanCase{"EmptyDataWithInitialRegisterAsCrc", [] { return last_chunk_with(0, 0xFFFFFFFF); }, 1},
        ScanCase{"EmptyDataWithAnyOtherCrc", [] { return last_chunk_with(0, 0xFFFFFFFE); }, 0},
        ScanCase{"PayloadByteChanged",
                 [] {
                     std::vector<uint8_t> bytes = make_image(standard_chunks());
                     bytes[chunk_offset(standard_chunks(), 5) + 128 + 39] ^= 0x01;
                     return bytes;
                 },
                 0},
        ScanCase{"HeaderBodyByteChanged",
                 [] {
                     std::vector<uint8_t> bytes = make_image(standard_chunks());
                     bytes[chunk_offset(standard_chunks(), 2) + 100] ^= 0x80;
                     return bytes;
                 },
                 0},
        ScanCase{"ChangeBehindTheCheckedDataIsNotSeen",
                 [] {
                     std::vector<uint8_t> bytes = make_image(standard_chunks());
                     bytes[chunk_offset(standard_chunks(), 2) + 128 + 40] = 0x55;
                     return bytes;
                 },
                 9},
        ScanCase{"BytesAfterTheLastChunkAreNotRead",
                 [] {
                     std::vector<uint8_t> bytes = make_image({{UNKNOWN_ID, 0, {}}});
                     bytes.resize(1000, 0xAB);
                     return bytes;
                 },
                 1}),
    [](const testing::TestParamInfo<ScanCase>& info) { return std::string(info.param.name); });

TEST(ScanChunks, MissingFileIsAFailureAboutIt)
{
    CFirmwareImage image;
    const Result<int> scanned = image.ScanFile("/nonexistent/fw.abs");
    ASSERT_FALSE(scanned);
    EXPECT_EQ(scanned.Error().path, "/nonexistent/fw.abs");
}

TEST(ScanChunks, FindsEveryKnownChunk)
{
    const std::vector<TestChunk> chunks = standard_chunks();
    CFirmwareImage image;
    ASSERT_EQ(scan_bytes(make_image(chunks), image), 9);
    const auto expect_at = [&](const ChunkLocation& location, size_t index) {
        EXPECT_EQ(location.nOffset, chunk_offset(chunks, index)) << index;
        EXPECT_EQ(location.nRoom, chunks[index].room) << index;
    };
    expect_at(image.Location(ChunkKind::BootLogo), 1);
    expect_at(image.Location(ChunkKind::MenuLogo), 2);
    expect_at(image.Location(ChunkKind::RadioLogo), 3);
    expect_at(image.Location(ChunkKind::BlockData), 5);
    expect_at(image.Location(ChunkKind::DefaultLang), 6);
    expect_at(image.Location(ChunkKind::DefaultDb), 7);
}

TEST(ScanChunks, LaterChunkOfAKindWins)
{
    CFirmwareImage image;
    ASSERT_EQ(scan_bytes(make_image({{UNKNOWN_ID, 0x100, {}},
                                     {BOOT_ID, 0x200, {}},
                                     {BOOT_ID, 0x300, {}},
                                     {UNKNOWN_ID, 0, {}}}),
                         image),
              4);
    EXPECT_EQ(image.Location(ChunkKind::BootLogo).nOffset, 0x300u);
    EXPECT_EQ(image.Location(ChunkKind::BootLogo).nRoom, 0x300u);
}

TEST(ScanChunks, KnownChunkFirstOrLastCountsAsAbsent)
{
    CFirmwareImage first;
    ASSERT_EQ(scan_bytes(make_image({{BOOT_ID, 0x100, {}}, {UNKNOWN_ID, 0, {}}}), first), 2);
    EXPECT_FALSE(first.Location(ChunkKind::BootLogo).IsPresent());

    CFirmwareImage last;
    ASSERT_EQ(scan_bytes(make_image({{UNKNOWN_ID, 0x100, {}}, {BOOT_ID, 0, {}}}), last), 2);
    EXPECT_EQ(last.Location(ChunkKind::BootLogo).nOffset, 0x100u);
    EXPECT_EQ(last.Location(ChunkKind::BootLogo).nRoom, 0u);
    EXPECT_FALSE(last.Location(ChunkKind::BootLogo).IsPresent());
}

TEST(ScanChunks, RescanForgetsChunksOfTheEarlierImage)
{
    CFirmwareImage image;
    ASSERT_EQ(scan_bytes(make_image(standard_chunks()), image), 9);
    ASSERT_TRUE(image.Location(ChunkKind::RadioLogo).IsPresent());
    std::vector<TestChunk> without_radio = standard_chunks();
    without_radio.erase(without_radio.begin() + 3);
    ASSERT_EQ(scan_bytes(make_image(without_radio), image), 8);
    EXPECT_FALSE(image.Location(ChunkKind::RadioLogo).IsPresent());
    EXPECT_EQ(image.Location(ChunkKind::RadioLogo).nOffset, 0u);
    EXPECT_TRUE(image.Location(ChunkKind::BootLogo).IsPresent());
}

TEST(ScanChunks, RoomOfTwoMibIsTheLargestTaken)
{
    CFirmwareImage image;
    EXPECT_EQ(scan_bytes(make_image({{UNKNOWN_ID, 0x200000, {}}, {UNKNOWN_ID, 0, {}}}), image), 2);
}

// A room below 16 makes next_offset - 16 wrap, so any data_length passes the
// room test: the chunk is recorded before the next header fails.
TEST(ScanChunks, RoomBelowSixteenPassesTheDataLengthTest)
{
    std::vector<uint8_t> bytes = make_image({{UNKNOWN_ID, 0x100, {}}, {BOOT_ID, 0x100, {}, true}, {UNKNOWN_ID, 0, {}}});
    put_be32(bytes, 0x100 + 4, 0xFFFFFF00);
    put_be32(bytes, 0x100 + 8, 8);
    CFirmwareImage image;
    EXPECT_EQ(scan_bytes(bytes, image), 0);
    EXPECT_EQ(image.Location(ChunkKind::BootLogo).nOffset, 0x100u);
    EXPECT_EQ(image.Location(ChunkKind::BootLogo).nRoom, 8u);
}

// Such chains are taken with every CRC checked, as they always were; their
// ranges are checked from the registers of the file's prefixes, so a chain
// of them no longer takes time growing with the square of its length.
TEST(ScanChunks, ChecksTheCrcsOfRangesThatRunPastTheirRooms)
{
    EXPECT_EQ(scan_bytes(chain_of_wrapping_rooms(40, 0)), 40);

    std::vector<uint8_t> changed = chain_of_wrapping_rooms(40, 10);
    EXPECT_EQ(scan_bytes(changed), 40);
    changed.back() ^= 0x20;
    CFirmwareImage image;
    const Result<int> scanned = image.ScanBytes(changed, "fw.abs");
    ASSERT_FALSE(scanned);
    EXPECT_EQ(scanned.Error().Describe(), "fw.abs: not a firmware image (chunk 11 at offset 0x96: wrong CRC)");
}

TEST(ScanChunks, RecordsNothingForAChunkThatFails)
{
    std::vector<uint8_t> bytes = make_image({{UNKNOWN_ID, 0x100, {}}, {RADIO_ID, 0x100, {}}, {UNKNOWN_ID, 0, {}}});
    bytes[0x100 + 50] ^= 1;
    CFirmwareImage image;
    EXPECT_EQ(scan_bytes(bytes, image), 0);
    EXPECT_FALSE(image.Location(ChunkKind::RadioLogo).IsPresent());
}

// Sparse files: only the first chunk is ever read.
class LargeFile : public testing::Test {
protected:
    bool make_sparse_image(uint64_t length)
    {
        write_file_bytes(path(), make_image({{UNKNOWN_ID, 0, pattern_bytes(20, 1)}}));
        if (truncate(path().c_str(), static_cast<off_t>(length)) != 0)
            return false;
        struct stat st {};
        return stat(path().c_str(), &st) == 0 && st.st_blocks * 512 < 1024 * 1024;
    }
    std::string path() const { return dir.file("big.abs").string(); }
    TempDir dir;
};

TEST_F(LargeFile, FourGibibytesAreAccepted)
{
    if (!make_sparse_image(uint64_t{1} << 32))
        GTEST_SKIP() << "no sparse files here";
    CFirmwareImage image;
    const Result<int> scanned = image.ScanFile(path());
    ASSERT_TRUE(scanned) << scanned.Error().Describe();
    EXPECT_EQ(*scanned, 1);
}

TEST_F(LargeFile, MoreThanFourGibibytesIsNotAnImage)
{
    if (!make_sparse_image((uint64_t{1} << 32) + 1))
        GTEST_SKIP() << "no sparse files here";
    CFirmwareImage image;
    EXPECT_FALSE(image.ScanFile(path()));
}

TEST(ScanChunks, DirectoryOrPipeIsNotAnImage)
{
    TempDir dir;
    CFirmwareImage image;
    EXPECT_FALSE(image.ScanFile(dir.path().string()));
    const std::string fifo = dir.file("pipe.abs").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(image.ScanFile(fifo));
}

struct VersionCase {
    const char* name;
    size_t file_size;
    std::string stored;
    std::string expected;
};

class VersionText : public testing::TestWithParam<VersionCase> {};

TEST_P(VersionText, IsReadUpToTheFirstZeroByte)
{
    const VersionCase& c = GetParam();
    std::vector<uint8_t> bytes(64, 0);
    std::copy(c.stored.begin(), c.stored.end(), bytes.begin() + 32);
    bytes.resize(c.file_size);
    TempDir dir;
    write_file_bytes(dir.file("fw.abs"), bytes);
    const Result<std::string> version = ReadVersionText(dir.file("fw.abs").string());
    ASSERT_TRUE(version);
    EXPECT_EQ(*version, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VersionText,
    testing::Values(VersionCase{"Short", 64, "V1.2", "V1.2"},
                    VersionCase{"SixteenCharacters", 64, "ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNOP"},
                    VersionCase{"FileEndsInsideTheField", 40, "ABCDEFGHIJKL", "ABCDEFGH"},
                    VersionCase{"FileEndsBeforeTheField", 32, "", ""},
                    VersionCase{"StopsAtZero", 64, std::string("AB\0CD", 5), "AB"}),
    [](const testing::TestParamInfo<VersionCase>& info) { return std::string(info.param.name); });

TEST(VersionText, NothingWhenTheFileCannotBeOpened)
{
    EXPECT_FALSE(ReadVersionText("/nonexistent/fw.abs"));
}

// The reason names what is wrong: a file whose first chunk does not hold is
// no image at all; a later chunk is named with its place.
TEST(ScanReason, SaysWhatIsWrongAndWhere)
{
    std::vector<uint8_t> bad_crc = make_image(standard_chunks(), "V1");
    bad_crc[chunk_offset(standard_chunks(), 2) + 130] ^= 1;
    std::vector<uint8_t> cut = make_image(standard_chunks(), "V1");
    cut.resize(chunk_offset(standard_chunks(), 3) + 10);
    const std::pair<std::vector<uint8_t>, std::string> cases[] = {
        {{}, "not a firmware image (no chunk chain at offset 0)"},
        {std::vector<uint8_t>(300, 0x55), "not a firmware image (no chunk chain at offset 0)"},
        {bad_crc, "not a firmware image (chunk 3 at offset 0x500: wrong CRC)"},
        {cut, "not a firmware image (chunk 4 at offset 0x900: the chain runs past the end of the file)"},
        {two_chunks_with_second(0x02FE0100), "not a firmware image (chunk 2 at offset 0x100: not a chunk kind)"},
    };
    for (const auto& [bytes, reason] : cases) {
        CFirmwareImage image;
        const Result<int> count = image.ScanBytes(bytes, "/tmp/fw.abs");
        ASSERT_FALSE(count);
        EXPECT_EQ(count.Error().Describe(), "/tmp/fw.abs: " + reason);
    }
}

}  // namespace
