// What the header reader makes of streams of every kind a user may hand in
// as a ready logo, made by ffmpeg as a black-box command, and the reason each
// one that a receiver would not show is refused with.
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "media/logo_stream_form.h"
#include "media/mpeg_decoder.h"
#include "tests/support/ffmpeg_streams.h"
#include "tests/support/test_files.h"

namespace {

struct RefusedCase {
    const char* codec;
    const char* size;
    int frames;
    const char* pixels;
    bool mpeg1Accepted;
    const char* reason;
};

TEST(LogoStreamForm, StreamsAReceiverDoesNotShowAreRefusedWithTheirReason)
{
    TempDir dir;
    const RefusedCase cases[] = {
        {"mpeg1video", "720x576", 1, "yuv420p", false, "MPEG-1 stream; a logo must be MPEG-2"},
        {"mpeg2video", "352x288", 1, "yuv420p", false, "352 x 288; a logo must be 720 x 576 or 720 x 480"},
        {"mpeg1video", "352x288", 1, "yuv420p", true, "352 x 288; a logo must be 720 x 576 or 720 x 480"},
        {"mpeg2video", "720x576", 3, "yuv420p", false, "3 pictures; a logo must be one intra picture"},
        {"mpeg2video", "720x576", 1, "yuv422p", false, "4:2:2 chroma; a logo must be 4:2:0"},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(std::string(c.codec) + " " + c.size + " " + std::to_string(c.frames) + " " + c.pixels);
        const std::vector<uint8_t> stream = ffmpeg_stream(dir, c.codec, c.size, c.frames, c.pixels);
        const Result<ReadyLogoStream> ready = TakeReadyLogoStream(stream, c.mpeg1Accepted);
        ASSERT_FALSE(ready);
        EXPECT_EQ(ready.Error().reason, c.reason);
    }
}

// ffmpeg's own streams lack the end code: they are taken with one appended,
// and then decode; MPEG-1 ones only for an image whose logos are MPEG-1.
TEST(LogoStreamForm, StreamWithoutItsEndCodeIsTakenWithOneAppended)
{
    TempDir dir;
    for (const auto& [codec, size, mpeg1] : {std::tuple{"mpeg2video", "720x576", false},
                                              std::tuple{"mpeg2video", "720x480", false},
                                              std::tuple{"mpeg1video", "720x480", true}}) {
        SCOPED_TRACE(std::string(codec) + " " + size);
        const std::vector<uint8_t> stream = ffmpeg_stream(dir, codec, size, 1);
        const Result<LogoStreamForm> form = ReadLogoStreamForm(stream);
        ASSERT_TRUE(form) << form.Error().reason;
        EXPECT_EQ(form->version, mpeg1 ? MpegVersion::Mpeg1 : MpegVersion::Mpeg2);
        EXPECT_FALSE(form->endsWithEndCode);
        const Result<ReadyLogoStream> ready = TakeReadyLogoStream(stream, mpeg1);
        ASSERT_TRUE(ready) << ready.Error().reason;
        EXPECT_TRUE(ready->endCodeAppended);
        ASSERT_EQ(ready->bytes.size(), stream.size() + 4);
        EXPECT_TRUE(std::equal(stream.begin(), stream.end(), ready->bytes.begin()));
        EXPECT_TRUE(CheckLogoStream(ready->bytes, mpeg1).Ok());
        const Result<ReadyLogoStream> again = TakeReadyLogoStream(ready->bytes, mpeg1);
        ASSERT_TRUE(again);
        EXPECT_FALSE(again->endCodeAppended);
        EXPECT_TRUE(DecodeLogoStream(ready->bytes.data(), ready->bytes.size()));
    }
}

// A stream cut inside its picture is not "complete but for its end code".
TEST(LogoStreamForm, CutStreamIsRefusedAsIncomplete)
{
    TempDir dir;
    std::vector<uint8_t> stream = ffmpeg_stream(dir, "mpeg2video", "720x576", 1);
    stream.resize(stream.size() / 2);
    const Result<ReadyLogoStream> ready = TakeReadyLogoStream(stream, false);
    ASSERT_FALSE(ready);
    EXPECT_TRUE(ready.Error().reason.starts_with(
        "not a whole MPEG video stream (it does not end with a sequence end code, and with one it does not decode: "))
        << ready.Error().reason;
}

TEST(LogoStreamForm, HeadersCutShortOrMissingAreNoStream)
{
    const std::pair<std::vector<uint8_t>, const char*> cases[] = {
        {{}, "not an MPEG video stream (it does not begin with a sequence header)"},
        {{0x00, 0x00, 0x01, 0xB8, 0x00}, "not an MPEG video stream (it does not begin with a sequence header)"},
        {{0x00, 0x00, 0x01, 0xB3, 0x2D}, "not an MPEG video stream (its sequence header is cut short)"},
        {{0x00, 0x00, 0x01, 0xB3, 0x2D, 0x02, 0x40, 0x00, 0x00, 0x01, 0x00, 0x00},
         "not an MPEG video stream (a picture header is cut short)"},
        // The picture start code's 00 begins the end code's prefix.
        {{0x00, 0x00, 0x01, 0xB3, 0x2D, 0x02, 0x40, 0x00, 0x00, 0x01, 0x00, 0x00, 0x01, 0xB7},
         "not an MPEG video stream (a picture header is cut short)"},
    };
    for (const auto& [bytes, reason] : cases) {
        const Result<LogoStreamForm> form = ReadLogoStreamForm(bytes);
        ASSERT_FALSE(form);
        EXPECT_EQ(form.Error().reason, reason);
    }
}

// An image's logos are MPEG-1 when every payload that is a stream is MPEG-1
// and one at least is: payloads that are no stream (an empty chunk, bytes of
// another kind) do not count, a single MPEG-2 logo makes them MPEG-2.
TEST(LogoStreamForm, LogosAreMpeg1WhenEveryStreamAmongThemIs)
{
    TempDir dir;
    const std::vector<uint8_t> mpeg1 = ffmpeg_stream(dir, "mpeg1video", "720x576", 1);
    const std::vector<uint8_t> mpeg2 = ffmpeg_stream(dir, "mpeg2video", "720x576", 1);
    const std::vector<uint8_t> none = {0x12, 0x34, 0x56};
    const std::vector<uint8_t> empty;
    struct Case {
        const char* what;
        std::vector<std::span<const uint8_t>> logos;
        bool mpeg1;
    };
    const Case cases[] = {
        {"all MPEG-1", {mpeg1, mpeg1, mpeg1}, true},
        {"MPEG-1 beside no stream", {empty, mpeg1, none}, true},
        {"one MPEG-2 among MPEG-1", {mpeg1, mpeg2, mpeg1}, false},
        {"all MPEG-2", {mpeg2, mpeg2, mpeg2}, false},
        {"no stream at all", {empty, none}, false},
        {"no logo chunk", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(AreMpeg1Logos(c.logos), c.mpeg1);
    }
}

}  // namespace
