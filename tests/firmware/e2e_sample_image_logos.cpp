// The logos of the sample image insignio-image create makes: real streams
// that list with their picture size and decode with ffmpeg, where the room
// has space for one.

#include <gtest/gtest.h>

#include "tests/support/stream_check.h"
#include "tests/support/test_files.h"

namespace {

const std::filesystem::path TOOL = std::filesystem::path(INSIGNIO_BIN_DIR) / "insignio-image";

class SampleImageLogos : public testing::Test {
protected:
    ProgramResult tool(const std::vector<std::string>& args) { return run_program(TOOL, args, dir.path()); }

    TempDir dir;
};

// Each logo of the default image is one 720 x 576 picture that ffmpeg decodes
// without an error; the three are the same sample, so the same bytes.
TEST_F(SampleImageLogos, EveryLogoIsAStreamFfmpegDecodes)
{
    ASSERT_EQ(tool({"create", "fw.abs"}).exit_code, 0);
    const ProgramResult listed = tool({"list", "fw.abs"});
    ASSERT_EQ(listed.exit_code, 0) << listed.err;
    EXPECT_EQ(listed.out.find("does not decode"), std::string::npos) << listed.out;
    std::vector<uint8_t> first_stream;
    for (const std::string kind : {"boot", "menu", "radio"}) {
        SCOPED_TRACE(kind);
        EXPECT_NE(listed.out.find("\n" + kind + std::string(7 - kind.size(), ' ') + "720x576    "), std::string::npos)
            << listed.out;
        const std::string stream = kind + ".m2v";
        ASSERT_EQ(tool({"extract", "fw.abs", kind, stream}).exit_code, 0);
        const std::vector<uint8_t> bytes = read_file_bytes(dir.file(stream));
        EXPECT_GT(bytes.size(), 1000u);
        EXPECT_LE(bytes.size(), 0x4000u);
        const DecodeResult decoded = decode_with_ffmpeg(dir.file(stream), PictureLayout{720, 576, 1});
        EXPECT_EQ(decoded.exit_code, 0) << decoded.errors;
        EXPECT_EQ(decoded.frames.size(), 1u);
        if (first_stream.empty())
            first_stream = bytes;
        EXPECT_EQ(bytes, first_stream);
    }
}

// A logo room too small for any stream keeps bytes that do not decode, and
// the listing says so; the other logos are still real.
TEST_F(SampleImageLogos, ARoomTooSmallForAStreamListsAsNotDecoding)
{
    ASSERT_EQ(tool({"create", "fw.abs", "--room", "menu=0x800"}).exit_code, 0);
    const ProgramResult listed = tool({"list", "fw.abs"});
    ASSERT_EQ(listed.exit_code, 0) << listed.err;
    EXPECT_NE(listed.out.find("\nmenu   -          256 of 1,920 bytes (does not decode: "), std::string::npos)
        << listed.out;
    EXPECT_NE(listed.out.find("\nboot   720x576    "), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("\nradio  720x576    "), std::string::npos) << listed.out;
}

}  // namespace
