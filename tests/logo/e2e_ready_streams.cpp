// Ready .m2v logos through the built program: streams a receiver would not
// show, made by ffmpeg, are refused with what they are and what is needed,
// and the image stays byte for byte as it was; ffmpeg's own logo streams,
// which lack the sequence end code, go in with one appended and a line
// saying so, and the logo written decodes.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "firmware/chunk_rewriting.h"
#include "platform/text.h"
#include "tests/support/ffmpeg_streams.h"
#include "tests/support/firmware_files.h"
#include "tests/support/md5.h"
#include "tests/support/stream_check.h"
#include "tests/support/test_files.h"

namespace {

namespace fs = std::filesystem;

const fs::path BIN = INSIGNIO_BIN_DIR;

// Indexes into ready_logo_chunks().
constexpr size_t BOOT = 1, MENU = 2, RADIO = 3;
// Logo rooms that hold ffmpeg's 720 x 576 test pattern at its quality 4.
constexpr uint32_t FFMPEG_LOGO_ROOM = 0x10000;
constexpr uint8_t SEQUENCE_END_CODE[] = {0x00, 0x00, 0x01, 0xB7};

class ReadyStreams : public testing::Test {
protected:
    // An image whose three logos are LOGO.
    std::string write_image(const std::vector<uint8_t>& logo)
    {
        chunks = ready_logo_chunks();
        for (size_t index : {BOOT, MENU, RADIO}) {
            chunks[index].room = FFMPEG_LOGO_ROOM;
            chunks[index].payload = logo;
        }
        write_file_bytes(image(), make_image(chunks, "V1.0"));
        return image();
    }
    std::string image() const { return dir.file("fw.abs").string(); }
    std::string make_file(const std::string& name, const std::vector<uint8_t>& bytes) const
    {
        write_file_bytes(dir.file(name), bytes);
        return dir.file(name).string();
    }
    size_t files_in_folder() const
    {
        return static_cast<size_t>(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()));
    }

    TempDir dir;
    std::vector<TestChunk> chunks;
};

struct RefusedStream {
    const char* codec;
    const char* size;
    int frames;
    const char* pixels;
    const char* reason;
};

TEST_F(ReadyStreams, StreamsAReceiverDoesNotShowAreRefusedAndTheImageIsLeftAsItWas)
{
    write_image(stream_bytes(STREAM_BYTES_MINIMUM, 1));
    const std::string before = md5_hex(read_file_bytes(image()));
    const RefusedStream cases[] = {
        {"mpeg1video", "720x576", 1, "yuv420p", "MPEG-1 stream; a logo must be MPEG-2"},
        {"mpeg2video", "352x288", 1, "yuv420p", "352 x 288; a logo must be 720 x 576 or 720 x 480"},
        {"mpeg2video", "720x576", 3, "yuv420p", "3 pictures; a logo must be one intra picture"},
        {"mpeg2video", "720x576", 1, "yuv422p", "4:2:2 chroma; a logo must be 4:2:0"},
    };
    for (const RefusedStream& c : cases) {
        SCOPED_TRACE(c.reason);
        const std::string logo = make_file("logo.m2v", ffmpeg_stream(dir, c.codec, c.size, c.frames, c.pixels));
        const size_t files = files_in_folder();
        const ProgramResult r = run_program(BIN / "insignio", {image(), "-t", logo}, dir.path());
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "Update boot logo fail\n" + logo + ": " + c.reason + "\nnothing was written to " + image() +
                             "\n");
        EXPECT_EQ(md5_hex(read_file_bytes(image())), before);
        EXPECT_EQ(files_in_folder(), files);
    }
}

// MPEG-1 goes into an image whose logos are MPEG-1 already, MPEG-2 into one
// whose logos are MPEG-2.
TEST_F(ReadyStreams, StreamLackingItsEndCodeGoesInWithOneAppendedAndDecodes)
{
    for (const char* codec : {"mpeg2video", "mpeg1video"}) {
        SCOPED_TRACE(codec);
        const std::vector<uint8_t> stream = ffmpeg_stream(dir, codec, "720x576", 1);
        write_image(ffmpeg_stream(dir, codec, "720x480", 1));
        const std::string logo = make_file("logo.m2v", stream);
        const ProgramResult r = run_program(BIN / "insignio", {image(), "-t", logo}, dir.path());
        ASSERT_EQ(r.exit_code, 0) << r.err;
        std::vector<uint8_t> written = stream;
        written.insert(written.end(), std::begin(SEQUENCE_END_CODE), std::end(SEQUENCE_END_CODE));
        EXPECT_EQ(r.out, logo + ": the stream lacked its sequence end code; one was appended\n"
                         "boot   " + logo + "   " + Thousands(written.size()) + " of " +
                             Thousands(FFMPEG_LOGO_ROOM - 128) + " bytes\n");
        EXPECT_EQ(r.err, "");
        std::vector<TestChunk> expected = chunks;
        expected[BOOT].payload = written;
        EXPECT_EQ(md5_hex(read_file_bytes(image())), md5_hex(make_image(expected, "V1.0")));
        EXPECT_EQ(read_file_bytes(logo), stream);

        const std::string extracted = dir.file("boot.m2v").string();
        const ProgramResult out = run_program(BIN / "insignio-image", {"extract", image(), "boot", extracted});
        ASSERT_EQ(out.exit_code, 0) << out.err;
        EXPECT_EQ(read_file_bytes(extracted), written);
        const DecodeResult decoded = decode_with_ffmpeg(extracted, PictureLayout{720, 576, 1});
        EXPECT_EQ(decoded.exit_code, 0);
        EXPECT_EQ(decoded.errors, "");
        EXPECT_EQ(decoded.frames.size(), 1u);
    }
}

}  // namespace
