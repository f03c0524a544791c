// Through the built insignio: before the new image replaces the old one, every
// logo written is decoded again from the new image as read back. A ready
// stream in the form a logo chunk takes (a sequence header first, a sequence
// end code last) whose picture does not decode, anywhere inside its slices,
// fails the update as that logo's, and the image is left byte for byte as it
// was.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/support/damaged_streams.h"
#include "tests/support/picture_files.h"
#include "tests/support/stream_check.h"
#include "tests/support/test_card.h"
#include "tests/support/test_files.h"

namespace {

const std::filesystem::path BIN = INSIGNIO_BIN_DIR;
constexpr uint8_t SEQUENCE_END_CODE[] = {0x00, 0x00, 0x01, 0xB7};

std::set<std::string> names_in(const std::filesystem::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// The middle third of the stream overwritten with ones: the slices there and
// their start codes are gone, the bytes around them kept.
std::vector<uint8_t> middle_overwritten(std::vector<uint8_t> stream)
{
    std::fill(stream.begin() + static_cast<std::ptrdiff_t>(stream.size() / 3),
              stream.begin() + static_cast<std::ptrdiff_t>(2 * stream.size() / 3), uint8_t{0xFF});
    return stream;
}

// The first half of the stream, then the sequence end code.
std::vector<uint8_t> cut_in_half(std::vector<uint8_t> stream)
{
    stream.resize(stream.size() / 2);
    stream.insert(stream.end(), std::begin(SEQUENCE_END_CODE), std::end(SEQUENCE_END_CODE));
    return stream;
}

class VerifyWrittenLogos : public testing::Test {
protected:
    ProgramResult insignio(const std::vector<std::string>& args) { return run_program(BIN / "insignio", args, dir.path()); }
    ProgramResult image_tool(const std::vector<std::string>& args) { return run_program(BIN / "insignio-image", args); }

    // A 720 x 576 test card encoded by convert-only mode.
    std::vector<uint8_t> card_stream()
    {
        write_file_bytes(dir.file("card.bmp"), make_bmp24(720, 576, test_card(720, 576)));
        const ProgramResult r = insignio({"-c", dir.file("card.bmp").string()});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        std::vector<uint8_t> stream = read_file_bytes(dir.file("card.m2v"));
        std::filesystem::remove(dir.file("card.bmp"));
        std::filesystem::remove(dir.file("card.m2v"));
        return stream;
    }

    TempDir dir;
};

TEST_F(VerifyWrittenLogos, AReadyStreamWhosePictureDoesNotDecodeIsNotKept)
{
    const std::vector<uint8_t> card = card_stream();
    ASSERT_GT(card.size(), 1000u);
    const struct {
        const char* name;
        std::vector<uint8_t> stream;
        const char* option;
        const char* logo;
        const char* reason;  // how the reason goes on, or "" for any reason
    } cases[] = {
        {"middle overwritten", middle_overwritten(card), "-m", "menu", ""},
        {"cut in half", cut_in_half(card), "-m", "menu", ""},
        // Only a decoder that checks every slice sees this one.
        {"last slice garbled", with_slice_garbled(card, -1), "-t", "boot", "the stream is damaged inside its picture ("},
    };
    const std::string image = dir.file("fw.abs").string();
    ASSERT_EQ(image_tool({"create", image}).exit_code, 0);
    const std::vector<uint8_t> before = read_file_bytes(image);
    write_file_bytes(dir.file("lang.txt"), std::string("new language"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string logo = dir.file("bad.m2v").string();
        write_file_bytes(logo, c.stream);
        // The fixture really is garbage to the independent decoder too.
        const DecodeResult ffmpeg = decode_with_ffmpeg(logo, {720, 576, 1});
        EXPECT_TRUE(ffmpeg.exit_code != 0 || !ffmpeg.errors.empty());
        const std::set<std::string> names = names_in(dir.path());

        const ProgramResult r = insignio({image, c.option, logo, "-d", dir.file("lang.txt").string()});
        EXPECT_EQ(r.exit_code, 1);
        const std::string reason_start = "Update " + std::string(c.logo) + " logo fail\n" + image + ": the " + c.logo +
                                         " logo written from " + logo + " does not decode: ";
        EXPECT_TRUE(r.err.starts_with(reason_start + c.reason)) << r.err;
        EXPECT_TRUE(r.err.ends_with("\nnothing was written to " + image + "\n")) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 3) << r.err;
        EXPECT_EQ(r.out.find("of"), std::string::npos) << "no summary after a failure: " << r.out;
        EXPECT_EQ(read_file_bytes(image), before);
        EXPECT_EQ(names_in(dir.path()), names);
    }
}

// The same stream whole goes in, and the summary line says so.
TEST_F(VerifyWrittenLogos, AWholeStreamIsWritten)
{
    const std::vector<uint8_t> card = card_stream();
    const std::string image = dir.file("fw.abs").string();
    ASSERT_EQ(image_tool({"create", image}).exit_code, 0);
    write_file_bytes(dir.file("good.m2v"), card);
    const ProgramResult r = insignio({image, "-m", dir.file("good.m2v").string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("menu   "), std::string::npos) << r.out;
    ASSERT_EQ(image_tool({"extract", image, "menu", dir.file("menu.m2v").string()}).exit_code, 0);
    EXPECT_EQ(read_file_bytes(dir.file("menu.m2v")), card);
}

// A copy of the program without its slice check (alone in a folder) cannot
// check what it writes, so it writes nothing and says what is missing.
TEST_F(VerifyWrittenLogos, WithoutTheSliceCheckNothingIsWritten)
{
    const std::vector<uint8_t> card = card_stream();
    const std::string image = dir.file("fw.abs").string();
    ASSERT_EQ(image_tool({"create", image}).exit_code, 0);
    const std::vector<uint8_t> before = read_file_bytes(image);
    write_file_bytes(dir.file("good.m2v"), card);
    std::filesystem::create_directories(dir.file("bin"));
    const std::filesystem::path copy = dir.file("bin/insignio");
    std::filesystem::copy_file(BIN / "insignio", copy);

    const ProgramResult r = run_program(copy, {image, "-m", dir.file("good.m2v").string()}, dir.path());
    EXPECT_EQ(r.exit_code, 1);
    const std::string reason = "the slice check is not installed (neither " +
                               dir.file("bin/insignio-slice-check").string() + " nor " +
                               (dir.path() / INSIGNIO_INSTALL_MODULEDIR / "insignio-slice-check").string() +
                               " exists)\n";
    EXPECT_NE(r.err.find(reason), std::string::npos) << r.err;
    EXPECT_TRUE(r.err.ends_with("nothing was written to " + image + "\n")) << r.err;
    EXPECT_EQ(read_file_bytes(image), before);
}

}  // namespace
