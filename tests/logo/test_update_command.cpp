#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "logo/logo_job.h"
#include "tests/support/encoder_runs.h"
#include "tests/support/firmware_files.h"
#include "tests/support/picture_files.h"
#include "tests/support/recording_interface.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/test_files.h"

namespace {

using Messages = std::vector<std::string>;

// A logo room that holds a 720 x 576 picture of one colour.
constexpr uint32_t PICTURE_LOGO_ROOM = 0x2000;

// A 720 x 576 picture of one colour as the encoder writes it with the PAL
// parameter file at a bit rate that fits PICTURE_LOGO_ROOM.
std::vector<uint8_t> flat_pal_stream()
{
    // Encoded once and kept, as a real encoder run is needed to get a stream that decodes to 720 x
    // 576.
    static const std::vector<uint8_t> stream = [] {
        TempDir work;
        write_file_bytes(work.file("flat.ppm"), make_ppm(720, 576, flat_picture(720, 576, {90, 120, 150})));
        const std::string parameter_file = std::string(INSIGNIO_SOURCE_DIR) + "/params/pal.par";
        // The rate gives one picture at 25 a second just the chunk's payload: 8192 - 128 = 8064
        // bytes, times 8 bits, times 25 is 1,612,800 bits a second.
        run_encoder(parameter_file, work.file("flat.m2v").string(), "flat", (PICTURE_LOGO_ROOM - 128) * 8 * 25.0,
                    work.path().string() + "/");
        return read_file_bytes(work.file("flat.m2v"));
    }();
    return stream;
}

// A ready stream in the form a logo chunk takes (a logo's headers, a
// sequence end code last) whose picture is garbage: the end of its last
// slice's data is all ones, so the decoder runs off its end.
std::vector<uint8_t> garbage_picture_stream()
{
    std::vector<uint8_t> bytes = stream_bytes(STREAM_BYTES_MINIMUM, 9);
    const size_t slice_data = 6;
    std::fill(bytes.end() - 4 - slice_data, bytes.end() - 4, uint8_t{0xFF});
    return bytes;
}

// Indexes into ready_logo_chunks().
constexpr size_t BOOT = 1, MENU = 2, RADIO = 3, BLOCK = 5, LANG = 6, DB = 7;

class UpdateCommand : public testing::Test {
protected:
    UpdateCommand()
    {
        write_image();
        job.m_strImagePath = image_path();
        // Equal versions mean there is no stamp to write; a test that wants one sets m_strVersion
        // to something else.
        job.m_strVersion = job.m_strImageVersion = "V1.0";
        // Returns the stream member as it is at the time of the call, so a test may fill it after
        // the fixture is built. Left alone it is empty, which suits tests that never reach the
        // encoder.
        job.m_encodeAttempt = [this](const LogoAttempt& attempt) {
            encoder_calls.push_back({attempt.picture.width, attempt.bitRate});
            return stream;
        };
    }
    void write_image() { write_file_bytes(image_path(), make_image(chunks, "V1.0")); }
    std::string image_path() const { return dir.file("fw.abs").string(); }
    std::string make_file(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        write_file_bytes(dir.file(name), bytes);
        return dir.file(name).string();
    }
    std::vector<uint8_t> image() const { return read_file_bytes(image_path()); }
    // Reads a chunk's payload from the file. The offset comes from the chunk list, so the list's
    // order and rooms must be those of the file. The length word at byte 4 counts 112 bytes more
    // than the payload, which begins at byte 128: a payload of one byte has the length 113.
    std::vector<uint8_t> payload_of(size_t index) const
    {
        const std::vector<uint8_t> bytes = image();
        const size_t at = chunk_offset(chunks, index);
        const size_t size = get_be32(bytes, at + 4) - 112;
        return {bytes.begin() + static_cast<ptrdiff_t>(at + 128),
                bytes.begin() + static_cast<ptrdiff_t>(at + 128 + size)};
    }
    // Takes the chunk out of the list and the file together. The indexes behind it move down by
    // one, so several chunks are removed from the highest index to the lowest.
    void remove_chunk(size_t index)
    {
        chunks.erase(chunks.begin() + static_cast<ptrdiff_t>(index));
        write_image();
    }

    // A bitmap of one colour and the size given.
    std::string make_bitmap(const std::string& name, int width, int height)
    {
        return make_file(name, make_bmp24(width, height, flat_picture(width, height, {200, 100, 50})));
    }
    // Runs the command with the bitmap converter's lines kept off the test's output.
    bool update()
    {
        testing::internal::CaptureStdout();
        const bool result = job.Update().Ok();
        testing::internal::GetCapturedStdout();
        return result;
    }

    struct EncoderCall {
        int width;
        double rate;
    };
    // Message boxes, with the errors already on standard error, the causes
    // of failures, the images said to be untouched and the reports apart.
    struct JobInterface : RecordingInterface {
        void ShowLoggedError(const std::string& text) override { logged.push_back(text); }
        // The text is recorded as a message box too, so messages keeps the order in which the user
        // would see them. A cause without a reason is left out, and causes can thus be shorter
        // than the list of failures.
        void FailureBox(const std::string& text, const Failure& cause) override
        {
            MessageBox(text);
            if (!cause.reason.empty())
                causes.push_back(cause.Describe());
        }
        void ShowNothingWritten(const std::string& image) override { untouched.push_back(image); }
        // Lines are added to those of earlier calls; a test with several runs resets the interface
        // between them.
        void ShowReport(const std::vector<std::string>& lines) override
        {
            report.insert(report.end(), lines.begin(), lines.end());
        }
        std::vector<std::string> logged;
        std::vector<std::string> causes;
        std::vector<std::string> untouched;
        std::vector<std::string> report;
    };

    TempDir dir;
    JobInterface ui;
    CLogoJob job{ui};
    std::vector<TestChunk> chunks = ready_logo_chunks();
    // What the encoder's stand-in writes as the stream, and its calls.
    std::vector<uint8_t> stream;
    std::vector<EncoderCall> encoder_calls;
};

TEST_F(UpdateCommand, NoImageChosen)
{
    job.m_strImagePath.clear();
    EXPECT_FALSE(job.Update().Ok());
    EXPECT_EQ(ui.messages, Messages{"Binary file is empty"});
}

TEST_F(UpdateCommand, InvalidImageIsLeftUntouched)
{
    std::vector<uint8_t> bytes = image();
    bytes[chunk_offset(chunks, MENU) + 128 + 10] ^= 1;
    write_file_bytes(image_path(), bytes);
    job.m_strVersion = "V9.9";
    job.m_strBlockDataPath = make_file("block.bin", {1, 2, 3});
    EXPECT_FALSE(job.Update().Ok());
    EXPECT_EQ(ui.messages, Messages{"can't recognize binary file"});
    EXPECT_EQ(image(), bytes);
}

TEST_F(UpdateCommand, DataFilesAndReadyStreamsAreWrittenAndTheDialogSaysDone)
{
    const std::vector<uint8_t> stream = stream_bytes(6000, 21);
    job.m_strBootPath = make_file("LOGO.M2V", stream);
    job.m_strMenuPath = make_file("menu.m2v", stream_bytes(STREAM_BYTES_MINIMUM + 2, 4));
    job.m_strBlockDataPath = make_file("block.bin", pattern_bytes(100, 22));
    job.m_strLangPath = make_file("lang.txt", pattern_bytes(384, 23));
    job.m_strDbPath = make_file("chan.df2", {});
    EXPECT_TRUE(job.Update().Ok());
    EXPECT_EQ(ui.messages, Messages{"ГОТОВО!!"});

    std::vector<TestChunk> expected = chunks;
    expected[BOOT].payload = stream;
    expected[MENU].payload = stream_bytes(STREAM_BYTES_MINIMUM + 2, 4);
    expected[BLOCK].payload = pattern_bytes(100, 22);
    expected[LANG].payload = pattern_bytes(384, 23);
    expected[DB].payload = {};
    EXPECT_EQ(image(), make_image(expected, "V1.0"));
    EXPECT_TRUE(std::filesystem::exists(dir.file("LOGO.M2V")));
}

TEST_F(UpdateCommand, BatchModeSaysNothingOnSuccess)
{
    job.m_bBatch = true;
    job.m_strLangPath = make_file("lang.txt", {1});
    EXPECT_TRUE(job.Update().Ok());
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(payload_of(LANG), std::vector<uint8_t>{1});
}

TEST_F(UpdateCommand, ChangedVersionIsStamped)
{
    job.m_strVersion = "V2.5";
    EXPECT_TRUE(job.Update().Ok());
    const std::vector<uint8_t> bytes = image();
    EXPECT_EQ(std::string(bytes.begin() + 32, bytes.begin() + 36), "V2.5");
    EXPECT_EQ(get_be32(bytes, 12), 0x4E435243u);
    EXPECT_EQ(job.m_strImageVersion, "V2.5");
}

TEST_F(UpdateCommand, AbsentLogoChunksAreWarnedAboutOnEveryRun)
{
    remove_chunk(RADIO);
    remove_chunk(BOOT);
    job.m_strMenuPath = make_file("menu.m2v", stream_bytes(STREAM_BYTES_MINIMUM + 3, 7));
    const Messages expected{"can't seek boot logo address", "can't seek radio logo address", "ГОТОВО!!"};
    EXPECT_TRUE(job.Update().Ok());
    EXPECT_EQ(ui.messages, expected);
    ui.messages.clear();
    EXPECT_TRUE(job.Update().Ok());
    EXPECT_EQ(ui.messages, expected);
}

TEST_F(UpdateCommand, EveryLogoChunkAbsentGivesThreeWarningsInOrder)
{
    remove_chunk(RADIO);
    remove_chunk(MENU);
    remove_chunk(BOOT);
    job.m_bBatch = true;
    EXPECT_TRUE(job.Update().Ok());
    EXPECT_EQ(ui.messages, (Messages{"can't seek boot logo address", "can't seek menu logo address",
                                     "can't seek radio logo address"}));
}

// The dialog's update goes through the same job: a file named for a chunk
// the image lacks fails it before anything is encoded, and it does not say
// done.
TEST_F(UpdateCommand, FileForAnAbsentChunkFailsTheUpdate)
{
    const struct {
        size_t chunk;
        std::string CLogoJob::*path;
        const char* message;
        const char* kind;
    } cases[] = {
        {BOOT, &CLogoJob::m_strBootPath, "Update boot logo fail", "boot logo"},
        {RADIO, &CLogoJob::m_strRadioPath, "Update radio logo fail", "radio logo"},
        {BLOCK, &CLogoJob::m_strBlockDataPath, "Update block data fail", "block data"},
        {DB, &CLogoJob::m_strDbPath, "Update default database fail", "default database"},
    };
    const std::vector<TestChunk> all = chunks;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        chunks = all;
        remove_chunk(c.chunk);
        const std::vector<uint8_t> before = image();
        job.m_strBootPath = job.m_strRadioPath = job.m_strBlockDataPath = job.m_strDbPath = "";
        job.m_strLangPath = make_file("lang.txt", {3});
        job.*(c.path) = make_file("item.bmp", make_bmp24(720, 576, flat_picture(720, 576, {1, 2, 3})));
        ui.messages.clear();
        ui.causes.clear();
        EXPECT_FALSE(job.Update().Ok());
        EXPECT_EQ(ui.messages, Messages{c.message});
        EXPECT_EQ(ui.causes, std::vector<std::string>{image_path() + " has no " + c.kind + " chunk"});
        EXPECT_TRUE(encoder_calls.empty());
        EXPECT_EQ(image(), before);
    }
}

struct WriteFailure {
    const char* name;
    // A pointer to the job's path member, so one test body can set a different item in each case.
    std::string CLogoJob::*path;
    size_t chunk;
    uint32_t room;
    const char* message;
};

class ItemTooBig : public UpdateCommand, public testing::WithParamInterface<WriteFailure> {};

TEST_P(ItemTooBig, StopsWithTheItemsWriteMessage)
{
    const WriteFailure& c = GetParam();
    job.m_bBatch = true;
    const size_t size = c.room - 128 + 1;
    const std::vector<uint8_t> bytes = c.room == READY_LOGO_ROOM ? stream_bytes(size, 1) : pattern_bytes(size, 1);
    const std::string path = make_file(std::string(c.name) + ".m2v", bytes);
    job.*(c.path) = path;
    EXPECT_FALSE(job.Update().Ok());
    EXPECT_EQ(ui.messages, (Messages{"size is too big", c.message}));
    const std::string room = c.room == READY_LOGO_ROOM ? "6,017 bytes do not fit the chunk's room of 6,016 bytes"
                                                          : "385 bytes do not fit the chunk's room of 384 bytes";
    EXPECT_EQ(ui.causes, Messages{path + ": " + room});
    EXPECT_EQ(ui.untouched, Messages{image_path()});
    EXPECT_EQ(image(), make_image(chunks, "V1.0"));
}

INSTANTIATE_TEST_SUITE_P(
    Items, ItemTooBig,
    testing::Values(
        WriteFailure{"boot", &CLogoJob::m_strBootPath, BOOT, READY_LOGO_ROOM, "Update boot logo fail"},
        WriteFailure{"menu", &CLogoJob::m_strMenuPath, MENU, READY_LOGO_ROOM, "Update menu logo fail"},
        WriteFailure{"radio", &CLogoJob::m_strRadioPath, RADIO, READY_LOGO_ROOM, "Update radio logo fail"},
        WriteFailure{"block", &CLogoJob::m_strBlockDataPath, BLOCK, STANDARD_DATA_ROOM, "Update block data fail"},
        WriteFailure{"lang", &CLogoJob::m_strLangPath, LANG, STANDARD_DATA_ROOM, "Update default language fail"},
        WriteFailure{"db", &CLogoJob::m_strDbPath, DB, STANDARD_DATA_ROOM, "Update default database fail"}),
    [](const testing::TestParamInfo<WriteFailure>& info) { return std::string(info.param.name); });

// All or nothing: a failure at any step leaves the image byte-identical,
// the version and the logos done before it included.
TEST_F(UpdateCommand, FailedMenuLogoLeavesTheImageAsItWas)
{
    job.m_strVersion = "V2.0";
    job.m_strBootPath = make_file("boot.m2v", stream_bytes(STREAM_BYTES_MINIMUM + 14, 1));
    job.m_strMenuPath = dir.file("none.m2v").string();
    job.m_strRadioPath = make_file("radio.m2v", stream_bytes(STREAM_BYTES_MINIMUM + 14, 3));
    job.m_strBlockDataPath = make_file("block.bin", {4});
    const std::vector<uint8_t> before = image();
    EXPECT_FALSE(job.Update().Ok());
    EXPECT_EQ(ui.messages, Messages{"Update menu logo fail"});
    EXPECT_EQ(ui.causes, Messages{dir.file("none.m2v").string() + ": No such file or directory"});
    EXPECT_EQ(image(), before);
    // The image still holds the old version, so the next update stamps again.
    EXPECT_EQ(job.m_strImageVersion, "V1.0");
}

// A bitmap of the wrong size ends the command with the size box and then the
// logo's conversion message; the version stamp is not kept.
TEST_F(UpdateCommand, WrongSizeBitmapEndsWithTheConversionMessage)
{
    job.m_strVersion = "V3.0";
    job.m_strBootPath = make_bitmap("boot.bmp", 640, 480);
    job.m_strMenuPath = make_file("menu.m2v", {1});
    EXPECT_FALSE(update());
    EXPECT_EQ(ui.messages, (Messages{"Width: 640, Height: 480\nError: bitmap size error!", "Convert boot logo fail"}));
    EXPECT_EQ(ui.causes, Messages{job.m_strBootPath +
                                  ": 640 x 480 is not a logo's size (720 x 576 or 720 x 480; --fit takes other sizes)"});
    EXPECT_TRUE(encoder_calls.empty());
    EXPECT_EQ(image(), make_image(chunks, "V1.0"));
}

TEST_F(UpdateCommand, UnreadableBitmapEndsWithTheConversionMessage)
{
    job.m_strBootPath = make_file("boot.bmp", {'B', 'M'});
    EXPECT_FALSE(update());
    EXPECT_EQ(ui.messages, (Messages{"Width: 0, Height: 0\nError: bitmap size error!", "Convert boot logo fail"}));
    EXPECT_EQ(ui.causes, Messages{job.m_strBootPath + ": bitmap file is truncated"});
    EXPECT_TRUE(encoder_calls.empty());
}

// The stream goes from memory into the chunk: no file is made for it.
TEST_F(UpdateCommand, BitmapLogoIsEncodedInMemory)
{
    chunks[RADIO].room = PICTURE_LOGO_ROOM;
    write_image();
    stream = flat_pal_stream();
    job.m_strRadioPath = make_bitmap("radio.bmp", 720, 576);
    std::filesystem::create_directory(dir.file("tmp"));
    ScopedEnvironment environment;
    environment.set("TMPDIR", dir.file("tmp").string());
    EXPECT_TRUE(update());
    EXPECT_EQ(ui.messages, Messages{"ГОТОВО!!"});
    ASSERT_EQ(encoder_calls.size(), 1u);
    EXPECT_EQ(encoder_calls[0].width, 720);
    EXPECT_EQ(encoder_calls[0].rate, (PICTURE_LOGO_ROOM - 128) * 8 * 25.0);
    EXPECT_EQ(payload_of(RADIO), stream);
    EXPECT_TRUE(std::filesystem::is_empty(dir.file("tmp")));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 3);
}

// Every logo written is decoded again from the new image as read back: one
// that does not decode, or not to the size of the picture it was made from,
// fails as that logo's update and nothing is kept.
TEST_F(UpdateCommand, WrittenLogoThatDoesNotDecodeToItsPictureFailsTheUpdate)
{
    struct Case {
        const char* name;
        std::function<void()> choose;
        const char* message;
        std::string reason;
    };
    const Case cases[] = {
        {"ready stream with a garbage picture",
         [&] { job.m_strMenuPath = make_file("menu.m2v", garbage_picture_stream()); }, "Update menu logo fail",
         "the menu logo written from " + dir.file("menu.m2v").string() + " does not decode: "},
        {"encoded stream of another size",
         [&] {
             stream = stream_bytes(STREAM_BYTES_MINIMUM + 54, 2);
             job.m_strRadioPath = make_bitmap("radio.bmp", 720, 576);
         },
         "Update radio logo fail",
         "the radio logo written from " + dir.file("radio.bmp").string() +
             " decodes to 720 x 480 instead of the picture's 720 x 576"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui = {};
        job.m_strMenuPath.clear();
        job.m_strRadioPath.clear();
        job.m_strVersion = "V5.0";
        job.m_strBootPath = make_file("boot.m2v", stream_bytes(STREAM_BYTES_MINIMUM + 14, 1));
        job.m_strLangPath = make_file("lang.txt", {7});
        c.choose();
        const std::vector<uint8_t> before = image();
        EXPECT_FALSE(update());
        EXPECT_EQ(ui.messages, Messages{c.message});
        ASSERT_EQ(ui.causes.size(), 1u);
        EXPECT_TRUE(ui.causes[0].starts_with(image_path() + ": " + c.reason)) << ui.causes[0];
        EXPECT_EQ(ui.untouched, Messages{image_path()});
        EXPECT_EQ(image(), before);
        EXPECT_EQ(job.m_strImageVersion, "V1.0");
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            EXPECT_FALSE(entry.path().filename().string().starts_with(".fw.abs")) << entry.path();
    }
}

TEST_F(UpdateCommand, EncodedStreamThatDoesNotFitStopsWithTheWriteMessage)
{
    chunks[MENU].room = STANDARD_LOGO_ROOM;
    write_image();
    stream = stream_bytes(STREAM_BYTES_MINIMUM, 1);
    job.m_strMenuPath = make_bitmap("menu.bmp", 720, 480);
    job.m_strLangPath = make_file("lang.txt", {1});
    EXPECT_FALSE(update());
    EXPECT_EQ(ui.messages, (Messages{"size is too big", "Update menu logo fail"}));
    ASSERT_EQ(encoder_calls.size(), 1u);
    EXPECT_EQ(payload_of(LANG), chunks[LANG].payload);
}

// The encoder has written the error on standard error; the command shows it
// and stops, and the image is left as it was.
TEST_F(UpdateCommand, FatalEncoderErrorEndsTheCommandWithItsText)
{
    job.m_encodeAttempt = [](const LogoAttempt&) -> Result<std::vector<uint8_t>> {
        return Failure{"", "Couldn't open parameter file pal.par"};
    };
    job.m_strVersion = "V4.0";
    job.m_strBootPath = make_file("boot.m2v", stream_bytes(STREAM_BYTES_MINIMUM + 4, 5));
    job.m_strMenuPath = make_bitmap("menu.bmp", 720, 576);
    job.m_strDbPath = make_file("chan.df2", {6});
    EXPECT_FALSE(update());
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(ui.logged, Messages{"Couldn't open parameter file pal.par"});
    EXPECT_EQ(ui.untouched, Messages{image_path()});
    EXPECT_EQ(image(), make_image(chunks, "V1.0"));
}

TEST_F(UpdateCommand, ImageThatCannotBeUsedIsNamedWithTheReason)
{
    std::filesystem::create_directory(dir.file("folder.abs"));
    write_file_bytes(dir.file("text.abs"), std::string("no image at all, just some words that are long enough for a header "
                                                       "no image at all, just some words that are long enough for a header"));
    const std::pair<std::string, std::string> cases[] = {
        {dir.file("none.abs").string(), "No such file or directory"},
        {dir.file("folder.abs").string(), "Is a directory"},
        {dir.file("text.abs").string(), "not a firmware image (no chunk chain at offset 0)"},
    };
    job.m_strBlockDataPath = make_file("block.bin", {1});
    for (const auto& [path, reason] : cases) {
        ui = {};
        job.m_strImagePath = path;
        EXPECT_FALSE(job.Update().Ok());
        EXPECT_EQ(ui.messages, Messages{"can't recognize binary file"});
        EXPECT_EQ(ui.causes, Messages{path + ": " + reason});
        EXPECT_EQ(ui.untouched, Messages{path});
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("none.abs")));
}

// The version field lies in the first chunk: a first chunk whose room ends
// before the field's end would have the text written over the next chunk.
TEST_F(UpdateCommand, VersionThatDoesNotFitTheFirstChunkFailsTheUpdate)
{
    // A first chunk of room 32 (data_length 16, "NCRC") and the second chunk's
    // header at byte 32, where the version field would be.
    std::vector<uint8_t> bytes(32, 0);
    put_be32(bytes, 0, 0x00000001);
    put_be32(bytes, 4, 16);
    put_be32(bytes, 8, 32);
    put_be32(bytes, 12, 0x4E435243);
    const std::vector<uint8_t> second = make_image({{0x02FD0100, 0, pattern_bytes(40, 2)}});
    bytes.insert(bytes.end(), second.begin(), second.end());
    write_file_bytes(image_path(), bytes);
    const std::vector<uint8_t> before = image();
    job.m_strImageVersion = "";
    job.m_strVersion = "V1.0";
    job.m_strBootPath = make_bitmap("boot.bmp", 720, 576);
    EXPECT_FALSE(update());
    EXPECT_EQ(ui.messages, Messages{"Update version fail"});
    EXPECT_EQ(ui.causes,
              Messages{image_path() + ": the first chunk's room of 32 bytes cannot hold the version text at bytes 32 to 47"});
    EXPECT_TRUE(encoder_calls.empty());
    EXPECT_EQ(image(), before);
}

// A ready stream must be an MPEG video stream: a sequence header first and
// a sequence end code last, or a picture whole enough to take one. The
// reasons are given whole, but for the decoder's words at the end of the
// one about a stream that ends in another start code.
TEST_F(UpdateCommand, ReadyStreamMustBeAWholeStream)
{
    std::vector<uint8_t> no_end = stream_bytes(STREAM_BYTES_MINIMUM + 4, 1);
    no_end.back() = 0xB8;
    const std::pair<std::vector<uint8_t>, std::string> cases[] = {
        {pattern_bytes(50, 1), "not an MPEG video stream (it does not begin with a sequence header)"},
        {no_end, "not a whole MPEG video stream (it does not end with a sequence end code, and with one it does not "
                 "decode: "},
        {{0x00, 0x00, 0x01, 0xB3}, "not an MPEG video stream (its sequence header is cut short)"},
        {{}, "not an MPEG video stream (it does not begin with a sequence header)"},
    };
    job.m_strLangPath = make_file("lang.txt", {1});
    for (const auto& [bytes, reason] : cases) {
        ui = {};
        job.m_strRadioPath = make_file("radio.m2v", bytes);
        EXPECT_FALSE(job.Update().Ok());
        EXPECT_EQ(ui.messages, Messages{"Update radio logo fail"});
        ASSERT_EQ(ui.causes.size(), 1u);
        EXPECT_TRUE(ui.causes[0].starts_with(job.m_strRadioPath + ": " + reason)) << ui.causes[0];
        EXPECT_EQ(image(), make_image(chunks, "V1.0"));
    }
}

TEST_F(UpdateCommand, BatchUpdateReportsEveryChunkWritten)
{
    job.m_bBatch = true;
    job.m_strBootName = "logo.m2v";
    job.m_strBootPath = make_file("logo.m2v", stream_bytes(5566, 1));
    job.m_strBlockDataName = "block.bin";
    job.m_strBlockDataPath = make_file("block.bin", pattern_bytes(17, 2));
    job.m_strDbPath = make_file("chan.df2", {});
    EXPECT_TRUE(job.Update().Ok());
    EXPECT_TRUE(ui.messages.empty());
    const std::string db = job.m_strDbPath;
    const std::string pad(db.size() - 8, ' ');
    EXPECT_EQ(ui.report, (Messages{"boot        logo.m2v" + pad + "   5,566 of 6,016 bytes",
                                   "blockdata   block.bin" + std::string(db.size() - 9, ' ') + "   17 of 384 bytes",
                                   "db          " + db + "   0 of 384 bytes"}));
}

// Names in other scripts are padded by the columns they take on a terminal,
// not by their bytes, so the byte counts still line up.
TEST_F(UpdateCommand, BatchReportColumnsLineUpForNamesInAnyScript)
{
    job.m_bBatch = true;
    job.m_strBootName = "\xD0\xBB\xD0\xBE\xD0\xB3\xD0\xBE.m2v";  // лого.m2v, 8 columns in 12 bytes
    job.m_strBootPath = make_file("boot.m2v", stream_bytes(5566, 1));
    job.m_strBlockDataName = "\xE6\xA0\x87.bin";  // 标.bin, 6 columns in 7 bytes
    job.m_strBlockDataPath = make_file("block.bin", pattern_bytes(17, 2));
    job.m_strLangName = "language";
    job.m_strLangPath = make_file("lang.txt", {1});
    EXPECT_TRUE(job.Update().Ok());
    EXPECT_EQ(ui.report, (Messages{"boot        \xD0\xBB\xD0\xBE\xD0\xB3\xD0\xBE.m2v   5,566 of 6,016 bytes",
                                   "blockdata   \xE6\xA0\x87.bin     17 of 384 bytes",
                                   "lang        language   1 of 384 bytes"}));
}

TEST_F(UpdateCommand, DialogGetsNoReport)
{
    job.m_strLangPath = make_file("lang.txt", {1});
    EXPECT_TRUE(job.Update().Ok());
    EXPECT_TRUE(ui.report.empty());
}

// A symbolic link is followed: its target is replaced, with its permission
// bits, and the link stays a link.
TEST_F(UpdateCommand, LinkedImageHasItsTargetReplaced)
{
    std::filesystem::create_directory(dir.file("real"));
    std::filesystem::rename(image_path(), dir.file("real/fw.abs"));
    chmod(dir.file("real/fw.abs").c_str(), 0604);
    std::filesystem::create_symlink("real/fw.abs", image_path());
    job.m_strLangPath = make_file("lang.txt", {5, 6});
    EXPECT_TRUE(job.Update().Ok());
    EXPECT_TRUE(std::filesystem::is_symlink(image_path()));
    std::vector<TestChunk> expected = chunks;
    expected[LANG].payload = {5, 6};
    EXPECT_EQ(read_file_bytes(dir.file("real/fw.abs")), make_image(expected, "V1.0"));
    struct stat st {};
    ASSERT_EQ(stat(dir.file("real/fw.abs").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
}

// The new image is made beside the old one and renamed over it; after a
// failure nothing is left beside it. A temporary file that a killed run left
// is removed by the next one.
TEST_F(UpdateCommand, NoTemporaryFileOutlivesAnUpdate)
{
    const std::string block = make_file("block.bin", {1});
    write_file_bytes(dir.file(".fw.abs.insignio-" + std::to_string(ended_process_number()) + "-Ab12Cd"),
                     std::string("left by a killed run"));
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        names.push_back(entry.path().filename().string());

    job.m_strBlockDataPath = block;
    job.m_strDbPath = make_file("chan.df2", pattern_bytes(STANDARD_DATA_ROOM, 1));
    EXPECT_FALSE(job.Update().Ok());
    job.m_strDbPath.clear();
    EXPECT_TRUE(job.Update().Ok());
    std::filesystem::remove(dir.file("chan.df2"));
    std::vector<std::string> after;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        after.push_back(entry.path().filename().string());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, (Messages{"block.bin", "fw.abs"}));
}

// Nothing to change (the data file holds what the chunk holds): the image
// file is not replaced at all.
TEST_F(UpdateCommand, UpdateThatChangesNothingLeavesTheFileInPlace)
{
    struct stat before {};
    ASSERT_EQ(stat(image_path().c_str(), &before), 0);
    job.m_strLangPath = make_file("lang.txt", chunks[LANG].payload);
    EXPECT_TRUE(job.Update().Ok());
    EXPECT_EQ(image(), make_image(chunks, "V1.0"));
    struct stat after {};
    ASSERT_EQ(stat(image_path().c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
}

}  // namespace
