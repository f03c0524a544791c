/*
 * Feeds bitmap, PNG and junk bytes through the logo reader and checks the reported lines, the
 * reported size and the resulting pixels. Most tests build a file in memory, let the fixture write
 * it to its temporary directory and read it back, then compare one result record against an
 * expected PPM or an exact message. The size and the success of a read are checked separately,
 * because a refused picture may still have reported its size.
 */
#include "logo/logo_picture.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "media/picture_file.h"
#include "media/png_file.h"
#include "tests/support/picture_files.h"
#include "tests/support/test_files.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A picture in which every pixel differs from its neighbours in all three
// colours, so that swapped lines, columns or colours show.
std::vector<Rgb> pattern(int width, int height)
{
    // Pixels run row by row from the top line, and the casts wrap at 256: at x 0, y 575 the red
    // sum 1725 becomes 189.
    std::vector<Rgb> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.push_back({static_cast<uint8_t>(x + 3 * y), static_cast<uint8_t>(7 * x + y + 1),
                              static_cast<uint8_t>(x * y + 5)});
    return pixels;
}

// The sizes come in as ready text rather than numbers, so each test spells out the zero padding it
// expects, such as "007 005", instead of repeating the formatting under test.
Bytes expected_ppm(const std::string& sizes, const std::vector<Rgb>& pixels)
{
    return make_ppm_with_header("P6\n# LEAD Tech.\n" + sizes + "\n255\n", pixels);
}

struct Conversion {
    std::string out;
    // No test picture has the size -7, so finding it afterwards proves that the read reported no
    // size.
    int width = -7;
    int height = -7;
    bool ppm_written = false;
    Bytes ppm;
};

// Reads a picture file the way the logo path does; the lines it reports are
// joined as the user sees them, one line break each, and the picture is kept
// as the PPM file of the encoder's file-based path.
class LogoPictureTest : public testing::Test {
protected:
    // Every call overwrites the same logo.bmp, so a test can convert several pictures in a loop,
    // but only the last one stays on disk.
    Conversion convert(const Bytes& bmp)
    {
        write_file_bytes(bmp_path(), bmp);
        return convert_file(bmp_path());
    }

    Conversion convert_file(const std::filesystem::path& bmp)
    {
        Conversion result;
        LogoPictureReport report;
        const Result<RgbPicture> picture = ReadLogoPicture(*ReadLogoFile(bmp.string()), {}, report);
        // Errors arrive as lines too, so comparing this text checks both the messages and their
        // order.
        for (const std::string& line : report.lines)
            result.out += line + "\n";
        // Taken whether or not the read succeeded: a truncated bitmap gives a size and no picture.
        if (report.size) {
            result.width = report.size->width;
            result.height = report.size->height;
        }
        // Stands for a successful read; the PPM itself is built in memory and stays empty after a
        // refusal.
        result.ppm_written = picture.Ok();
        if (picture)
            result.ppm = ppm_file_of(*picture);
        return result;
    }

    std::filesystem::path bmp_path() const { return dir_.file("logo.bmp"); }

private:
    TempDir dir_;
};

TEST_F(LogoPictureTest, PalBitmapBecomesTopDownRgbPpm)
{
    const std::vector<Rgb> pixels = pattern(720, 576);
    const Bytes bmp = make_bmp24(720, 576, pixels);
    // First stored row is the bottom line; its first pixel must come out last-line-first.
    ASSERT_EQ(bmp[54], pixels[575 * 720].b);

    const Conversion c = convert(bmp);
    EXPECT_EQ(c.out, "width: 720, height: 576\n");
    EXPECT_EQ(c.width, 720);
    EXPECT_EQ(c.height, 576);
    ASSERT_TRUE(c.ppm_written);
    // 720 x 576 pixels of 3 bytes are 1,244,160, plus the 28 header bytes compared next.
    EXPECT_EQ(c.ppm.size(), 1244188u);
    EXPECT_EQ(std::string(c.ppm.begin(), c.ppm.begin() + 28), "P6\n# LEAD Tech.\n720 576\n255\n");
    EXPECT_EQ(c.ppm, expected_ppm("720 576", pixels));
}

TEST_F(LogoPictureTest, PictureInMemoryHoldsThePpmPixelsAndReportsTheSameLines)
{
    const std::vector<Rgb> pixels = pattern(7, 5);
    write_file_bytes(bmp_path(), make_bmp24(7, 5, pixels));
    LogoPictureReport report;
    // Calls the reader directly because the fixture's record keeps neither the separate lines nor
    // the raw RGB bytes.
    const Result<RgbPicture> picture = ReadLogoPicture(*ReadLogoFile(bmp_path().string()), {}, report);
    EXPECT_EQ(report.lines, std::vector<std::string>{"width: 7, height: 5"});
    ASSERT_TRUE(picture.Ok());
    ASSERT_TRUE(report.size.has_value());
    EXPECT_EQ(report.size->width, 7);
    EXPECT_EQ(report.size->height, 5);
    // Only the last 7 * 5 * 3 = 105 bytes are compared, which drops the PPM header and leaves the
    // pixels.
    const Bytes ppm = expected_ppm("007 005", pixels);
    EXPECT_EQ(picture->rgb, Bytes(ppm.end() - 7 * 5 * 3, ppm.end()));
}

TEST_F(LogoPictureTest, RowPaddingOf721PixelWideBitmapIsSkipped)
{
    const std::vector<Rgb> pixels = pattern(721, 3);
    // A row of 721 pixels takes 2163 bytes and is padded to 2164, a multiple of four. The 0xEE
    // filler would shift into the colours of the following rows if it were read as pixels.
    const Bytes bmp = make_bmp24(721, 3, pixels, 0xEE);
    ASSERT_EQ(bmp.size(), 54u + 2164u * 3u);

    const Conversion c = convert(bmp);
    ASSERT_TRUE(c.ppm_written);
    EXPECT_EQ(c.ppm, expected_ppm("721 003", pixels));
}

TEST_F(LogoPictureTest, SizesAreWrittenWithAtLeastThreeDigits)
{
    struct Case {
        int width, height;
        std::string sizes;
    };
    // 64 and 2 are filled up with zeros, while 1000 keeps its four digits: three is a minimum, not
    // a fixed width.
    for (const Case& k : {Case{64, 2, "064 002"}, Case{1000, 1, "1000 001"}}) {
        const std::vector<Rgb> pixels = pattern(k.width, k.height);
        const Conversion c = convert(make_bmp24(k.width, k.height, pixels));
        ASSERT_TRUE(c.ppm_written) << k.sizes;
        EXPECT_EQ(c.ppm, expected_ppm(k.sizes, pixels)) << k.sizes;
    }
}

// Writes the value lowest byte first, as BMP fields are stored: 5000 (0x1388) becomes 88 13 00 00.
// The four bytes must already exist, since nothing is appended.
void put32(Bytes& bytes, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

// What cannot be read is refused with the reason after the size line, and
// no PPM is written.
TEST_F(LogoPictureTest, BitmapsItCannotTakeAreRefusedWithTheReason)
{
    struct Case {
        const char* name;
        size_t offset;  // a 32-bit field changed
        uint32_t value;
        std::string out;
    };
    // Eight pixels make 24-byte rows without padding, so the file has 54 + 4 * 24 = 150 bytes.
    const Bytes good = make_bmp24(8, 4, pattern(8, 4));
    for (const Case& k : {
             // The limits follow from those 150 bytes: rows starting at 58 would end at 154. Width
             // 0x00010008 would pass as 8 if its upper half were dropped, and 40,000,000 x 4 is
             // 160,000,000 pixels, above the limit. The changed info header size is refused before
             // any size line appears.
             Case{"data offset past the end", 10, 5000,
                  "width: 8, height: 4\nError: bitmap pixel data offset 5000 lies outside the file (150 bytes)!\n"},
             Case{"data offset inside the header", 10, 20,
                  "width: 8, height: 4\nError: bitmap pixel data offset 20 points into its header or palette!\n"},
             Case{"rows past the end", 10, 58, "width: 8, height: 4\nError: bitmap file is truncated!\n"},
             Case{"width beyond 16 bits", 18, 0x00010008, "width: 65544, height: 4\nError: bitmap file is truncated!\n"},
             Case{"RLE8 of 24 bits", 30, 1,
                  "width: 8, height: 4\nError: RLE8-compressed bitmaps of 24 bits per pixel are not valid!\n"},
             Case{"JPEG inside", 30, 4, "width: 8, height: 4\nError: JPEG-compressed bitmaps are not supported!\n"},
             Case{"negative width", 18, 0xFFFFFFF8,
                  "width: -8, height: 4\nError: bitmap size -8 x 4 is not valid!\n"},
             Case{"too large", 18, 40'000'000,
                  "width: 40000000, height: 4\nError: bitmap of 40000000 x 4 pixels is too large (at most "
                  "120,000,000 pixels)!\n"},
             Case{"OS/2 header", 14, 64, "Error: bitmap info header of 64 bytes is not supported!\n"},
         }) {
        // A fresh copy for each case, so that exactly one field is wrong and the message can only
        // come from it.
        Bytes bmp = good;
        put32(bmp, k.offset, k.value);
        const Conversion c = convert(bmp);
        EXPECT_EQ(c.out, k.out) << k.name;
        EXPECT_FALSE(c.ppm_written) << k.name;
    }
}

TEST_F(LogoPictureTest, FilesOfNoKnownFormatAreRefusedWithoutASize)
{
    const Conversion c = convert(Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'});
    // The list of formats is taken from the program, so the expected message follows when a format
    // is added.
    EXPECT_EQ(c.out, "Error: not a picture in a format the program reads (" + PictureFormatsText() +
                         ")!\n");
    EXPECT_EQ(c.width, -7);
    EXPECT_FALSE(c.ppm_written);
}

TEST_F(LogoPictureTest, PngPictureIsReadByItsContent)
{
    RgbPicture picture;
    picture.width = 3;
    picture.height = 2;
    picture.rgb = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
    // The bytes are PNG although the fixture stores them as logo.bmp, so the reader has to go by
    // content and not by the extension.
    const Result<Bytes> png = EncodePng(picture);
    ASSERT_TRUE(png.Ok());
    const Conversion c = convert(*png);  // named logo.bmp
    EXPECT_EQ(c.out, "width: 3, height: 2\n");
    EXPECT_EQ(c.width, 3);
    EXPECT_EQ(c.height, 2);
    ASSERT_TRUE(c.ppm_written);
    EXPECT_EQ(c.ppm, expected_ppm("003 002", {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}, {13, 14, 15}, {16, 17, 18}}));
}

TEST_F(LogoPictureTest, MissingBitmapReportsOpenFailureAndNoSize)
{
    // The directory exists and only the file is absent, so opening it is what fails.
    const std::filesystem::path missing = bmp_path().parent_path() / "absent.bmp";
    const Conversion c = convert_file(missing);
    EXPECT_EQ(c.out, "Error: open file " + missing.string() + " failed!\n");
    EXPECT_EQ(c.width, -7);
    EXPECT_EQ(c.height, -7);
    EXPECT_FALSE(c.ppm_written);
}

TEST_F(LogoPictureTest, TruncatedBitmapIsRejectedButItsSizeReported)
{
    struct Case {
        const char* name;
        Bytes bmp;
        int width, height;
    };
    Bytes one_byte_short = make_bmp24(721, 3, pattern(721, 3));
    // The byte removed is the padding after the last stored row. All pixels are still there, yet
    // the file must count as truncated.
    one_byte_short.pop_back();
    Bytes header_only = make_bmp24(16, 16, pattern(16, 16));
    // Width and height lie at offsets 18 to 25, so they survive the cut at 40 bytes and are still
    // reported, though the 54 header bytes are incomplete.
    header_only.resize(40);

    for (const Case& k : {Case{"one byte short", one_byte_short, 721, 3},
                          Case{"header only", header_only, 16, 16}}) {
        const Conversion c = convert(k.bmp);
        EXPECT_EQ(c.out, "width: " + std::to_string(k.width) + ", height: " + std::to_string(k.height) +
                             "\nError: bitmap file is truncated!\n")
            << k.name;
        EXPECT_EQ(c.width, k.width) << k.name;
        EXPECT_EQ(c.height, k.height) << k.name;
        EXPECT_FALSE(c.ppm_written) << k.name;
    }
}

TEST_F(LogoPictureTest, FileTooShortToHoldTheSizeFieldsReportsNoSize)
{
    Bytes stub = make_bmp24(2, 2, pattern(2, 2));
    // At 28 bytes no size is expected, whereas the 40-byte file of the test before reports one, so
    // the length from which a size is reported lies between the two.
    stub.resize(28);

    const Conversion c = convert(stub);
    EXPECT_EQ(c.out, "Error: bitmap file is truncated!\n");
    EXPECT_EQ(c.width, -7);
    EXPECT_EQ(c.height, -7);
    EXPECT_FALSE(c.ppm_written);
}

}  // namespace
