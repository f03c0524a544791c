#include <gtest/gtest.h>

#include "logo/logo_job.h"
#include "tests/support/firmware_files.h"
#include "tests/support/recording_interface.h"
#include "tests/support/test_files.h"

namespace {

using Messages = std::vector<std::string>;

// Indexes into standard_chunks().
constexpr size_t BOOT = 1, MENU = 2, RADIO = 3, BLOCK = 5, LANG = 6, DB = 7;

class UpdateCommand : public testing::Test {
protected:
    UpdateCommand()
    {
        write_image();
        job.m_strImagePath = image_path();
        job.m_strVersion = job.m_strImageVersion = "V1.0";
    }
    void write_image() { write_file_bytes(image_path(), make_image(chunks, "V1.0")); }
    std::string image_path() const { return dir.file("fw.abs").string(); }
    std::string make_file(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        write_file_bytes(dir.file(name), bytes);
        return dir.file(name).string();
    }
    std::vector<uint8_t> image() const { return read_file_bytes(image_path()); }
    std::vector<uint8_t> payload_of(size_t index) const
    {
        const std::vector<uint8_t> bytes = image();
        const size_t at = chunk_offset(chunks, index);
        const size_t size = get_be32(bytes, at + 4) - 112;
        return {bytes.begin() + static_cast<ptrdiff_t>(at + 128),
                bytes.begin() + static_cast<ptrdiff_t>(at + 128 + size)};
    }
    void remove_chunk(size_t index)
    {
        chunks.erase(chunks.begin() + static_cast<ptrdiff_t>(index));
        write_image();
    }

    TempDir dir;
    RecordingInterface ui;
    CLogoJob job{ui};
    std::vector<TestChunk> chunks = standard_chunks();
};

TEST_F(UpdateCommand, NoImageChosen)
{
    job.m_strImagePath.clear();
    EXPECT_EQ(job.OnButtonUpdate(), 0);
    EXPECT_EQ(ui.messages, Messages{"Binary file is empty"});
}

TEST_F(UpdateCommand, InvalidImageIsLeftUntouched)
{
    std::vector<uint8_t> bytes = image();
    bytes[chunk_offset(chunks, MENU) + 128 + 10] ^= 1;
    write_file_bytes(image_path(), bytes);
    job.m_strVersion = "V9.9";
    job.m_strBlockDataPath = make_file("block.bin", {1, 2, 3});
    EXPECT_EQ(job.OnButtonUpdate(), 0);
    EXPECT_EQ(ui.messages, Messages{"can't recognize binary file"});
    EXPECT_EQ(image(), bytes);
}

TEST_F(UpdateCommand, DataFilesAndReadyStreamsAreWrittenAndTheDialogSaysDone)
{
    const std::vector<uint8_t> stream = pattern_bytes(700, 21);
    job.m_strBootPath = make_file("LOGO.M2V", stream);
    job.m_strMenuPath = make_file("menu.m2v", {4, 5});
    job.m_strBlockDataPath = make_file("block.bin", pattern_bytes(100, 22));
    job.m_strLangPath = make_file("lang.txt", pattern_bytes(384, 23));
    job.m_strDbPath = make_file("chan.df2", {});
    EXPECT_EQ(job.OnButtonUpdate(), 1);
    EXPECT_EQ(ui.messages, Messages{"ГОТОВО!!"});

    std::vector<TestChunk> expected = chunks;
    expected[BOOT].payload = stream;
    expected[MENU].payload = {4, 5};
    expected[BLOCK].payload = pattern_bytes(100, 22);
    expected[LANG].payload = pattern_bytes(384, 23);
    expected[DB].payload = {};
    EXPECT_EQ(image(), make_image(expected, "V1.0"));
    EXPECT_TRUE(std::filesystem::exists(dir.file("LOGO.M2V")));
}

TEST_F(UpdateCommand, BatchModeSaysNothingOnSuccess)
{
    job.m_bBatch = 1;
    job.m_strLangPath = make_file("lang.txt", {1});
    EXPECT_EQ(job.OnButtonUpdate(), 1);
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(payload_of(LANG), std::vector<uint8_t>{1});
}

TEST_F(UpdateCommand, ChangedVersionIsStamped)
{
    job.m_strVersion = "V2.5";
    EXPECT_EQ(job.OnButtonUpdate(), 1);
    const std::vector<uint8_t> bytes = image();
    EXPECT_EQ(std::string(bytes.begin() + 32, bytes.begin() + 36), "V2.5");
    EXPECT_EQ(get_be32(bytes, 12), 0x4E435243u);
    EXPECT_EQ(job.m_strImageVersion, "V2.5");
}

TEST_F(UpdateCommand, AbsentLogoChunksAreWarnedAboutOnEveryRun)
{
    remove_chunk(RADIO);
    remove_chunk(BOOT);
    job.m_strMenuPath = make_file("menu.m2v", {7});
    const Messages expected{"can't seek boot logo address", "can't seek radio logo address", "ГОТОВО!!"};
    EXPECT_EQ(job.OnButtonUpdate(), 1);
    EXPECT_EQ(ui.messages, expected);
    ui.messages.clear();
    EXPECT_EQ(job.OnButtonUpdate(), 1);
    EXPECT_EQ(ui.messages, expected);
}

TEST_F(UpdateCommand, EveryLogoChunkAbsentGivesThreeWarningsInOrder)
{
    remove_chunk(RADIO);
    remove_chunk(MENU);
    remove_chunk(BOOT);
    job.m_bBatch = 1;
    EXPECT_EQ(job.OnButtonUpdate(), 1);
    EXPECT_EQ(ui.messages, (Messages{"can't seek boot logo address", "can't seek menu logo address",
                                     "can't seek radio logo address"}));
}

TEST_F(UpdateCommand, DataFileForAnAbsentChunkIsPassedOver)
{
    remove_chunk(DB);
    job.m_strDbPath = make_file("chan.df2", {1, 2});
    job.m_strLangPath = make_file("lang.txt", {3});
    EXPECT_EQ(job.OnButtonUpdate(), 1);
    EXPECT_EQ(ui.messages, Messages{"ГОТОВО!!"});
    EXPECT_EQ(payload_of(LANG), std::vector<uint8_t>{3});
}

struct WriteFailure {
    const char* name;
    std::string CLogoJob::*path;
    size_t chunk;
    uint32_t room;
    const char* message;
};

class ItemTooBig : public UpdateCommand, public testing::WithParamInterface<WriteFailure> {};

TEST_P(ItemTooBig, StopsWithTheItemsWriteMessage)
{
    const WriteFailure& c = GetParam();
    job.m_bBatch = 1;
    job.*(c.path) = make_file(std::string(c.name) + ".m2v", pattern_bytes(c.room - 128 + 1, 1));
    EXPECT_EQ(job.OnButtonUpdate(), 0);
    EXPECT_EQ(ui.messages, (Messages{"size is too big", c.message}));
    EXPECT_EQ(image(), make_image(chunks, "V1.0"));
}

INSTANTIATE_TEST_SUITE_P(
    Items, ItemTooBig,
    testing::Values(
        WriteFailure{"boot", &CLogoJob::m_strBootPath, BOOT, STANDARD_LOGO_ROOM, "Update boot logo fail"},
        WriteFailure{"menu", &CLogoJob::m_strMenuPath, MENU, STANDARD_LOGO_ROOM, "Update menu logo fail"},
        WriteFailure{"radio", &CLogoJob::m_strRadioPath, RADIO, STANDARD_LOGO_ROOM, "Update radio logo fail"},
        WriteFailure{"block", &CLogoJob::m_strBlockDataPath, BLOCK, STANDARD_DATA_ROOM, "Update block data fail"},
        WriteFailure{"lang", &CLogoJob::m_strLangPath, LANG, STANDARD_DATA_ROOM, "Update default language fail"},
        WriteFailure{"db", &CLogoJob::m_strDbPath, DB, STANDARD_DATA_ROOM, "Update default database fail"}),
    [](const testing::TestParamInfo<WriteFailure>& info) { return std::string(info.param.name); });

TEST_F(UpdateCommand, FailedMenuLogoLeavesTheBootLogoWrittenAndStops)
{
    job.m_strBootPath = make_file("boot.m2v", {1, 1, 1});
    job.m_strMenuPath = dir.file("none.m2v").string();
    job.m_strRadioPath = make_file("radio.m2v", {3});
    job.m_strBlockDataPath = make_file("block.bin", {4});
    EXPECT_EQ(job.OnButtonUpdate(), 0);
    EXPECT_EQ(ui.messages, Messages{"Update menu logo fail"});
    EXPECT_EQ(payload_of(BOOT), (std::vector<uint8_t>{1, 1, 1}));
    EXPECT_EQ(payload_of(RADIO), chunks[RADIO].payload);
    EXPECT_EQ(payload_of(BLOCK), chunks[BLOCK].payload);
}

TEST_F(UpdateCommand, BitmapWithoutAnEncoderEndsWithTheConversionMessage)
{
    job.m_strVersion = "V3.0";
    job.m_strBootPath = make_file("boot.bmp", {'B', 'M'});
    job.m_strMenuPath = make_file("menu.m2v", {1});
    EXPECT_EQ(job.OnButtonUpdate(), 0);
    EXPECT_EQ(ui.messages, Messages{"Convert boot logo fail"});
    EXPECT_EQ(payload_of(MENU), chunks[MENU].payload);
    EXPECT_EQ(image()[32], 'V');
    EXPECT_EQ(image()[33], '3');
}

struct EncoderCall {
    std::string bmp;
    std::string output;
    int32_t room;
};

TEST_F(UpdateCommand, EncodedLogoGoesThroughAPrivateWorkStream)
{
    std::vector<EncoderCall> calls;
    job.m_encodeLogo = [&](const std::string& bmp, const std::string& output, int32_t room) {
        calls.push_back({bmp, output, room});
        write_file_bytes(output, pattern_bytes(static_cast<size_t>(room) / 4, 99));
        return 1;
    };
    job.m_strRadioPath = make_file("radio.bmp", {'B', 'M'});
    EXPECT_EQ(job.OnButtonUpdate(), 1);
    EXPECT_EQ(ui.messages, Messages{"ГОТОВО!!"});
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].bmp, dir.file("radio.bmp").string());
    EXPECT_EQ(calls[0].room, static_cast<int32_t>(STANDARD_LOGO_ROOM));
    EXPECT_EQ(std::filesystem::path(calls[0].output).filename(), "out.m2v");
    EXPECT_NE(std::filesystem::path(calls[0].output).parent_path(), std::filesystem::current_path());
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(calls[0].output).parent_path()));
    EXPECT_EQ(payload_of(RADIO), pattern_bytes(STANDARD_LOGO_ROOM / 4, 99));
}

TEST_F(UpdateCommand, EncodedStreamThatDoesNotFitStopsWithTheWriteMessage)
{
    std::string work_stream;
    job.m_encodeLogo = [&](const std::string&, const std::string& output, int32_t room) {
        work_stream = output;
        write_file_bytes(output, pattern_bytes(static_cast<size_t>(room), 1));
        return 1;
    };
    job.m_strMenuPath = make_file("menu.bmp", {});
    job.m_strLangPath = make_file("lang.txt", {1});
    EXPECT_EQ(job.OnButtonUpdate(), 0);
    EXPECT_EQ(ui.messages, (Messages{"size is too big", "Update menu logo fail"}));
    EXPECT_FALSE(std::filesystem::exists(work_stream));
    EXPECT_EQ(payload_of(LANG), chunks[LANG].payload);
}

TEST_F(UpdateCommand, FailedEncodingStopsBeforeTheOtherItems)
{
    job.m_encodeLogo = [](const std::string&, const std::string&, int32_t) { return 0; };
    job.m_strBootPath = make_file("boot.m2v", {5});
    job.m_strMenuPath = make_file("menu.bmp", {});
    job.m_strDbPath = make_file("chan.df2", {6});
    EXPECT_EQ(job.OnButtonUpdate(), 0);
    EXPECT_EQ(ui.messages, Messages{"Convert menu logo fail"});
    EXPECT_EQ(payload_of(BOOT), std::vector<uint8_t>{5});
    EXPECT_EQ(payload_of(DB), chunks[DB].payload);
}

}  // namespace
