#include "logo/logo_picture.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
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
    std::vector<Rgb> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.push_back({static_cast<uint8_t>(x + 3 * y), static_cast<uint8_t>(7 * x + y + 1),
                              static_cast<uint8_t>(x * y + 5)});
    return pixels;
}

Bytes expected_ppm(const std::string& sizes, const std::vector<Rgb>& pixels)
{
    return make_ppm_with_header("P6\n# LEAD Tech.\n" + sizes + "\n255\n", pixels);
}

struct Conversion {
    std::string out;
    int width = -7;
    int height = -7;
    bool ppm_written = false;
    Bytes ppm;
};

class BmpToPpmTest : public testing::Test {
protected:
    Conversion convert(const Bytes& bmp)
    {
        write_file_bytes(bmp_path(), bmp);
        return convert_file(bmp_path());
    }

    Conversion convert_file(const std::filesystem::path& bmp)
    {
        Conversion result;
        testing::internal::CaptureStdout();
        BmpToPpm(bmp.string(), ppm_path().string(), &result.width, &result.height);
        result.out = testing::internal::GetCapturedStdout();
        result.ppm_written = std::filesystem::exists(ppm_path());
        if (result.ppm_written)
            result.ppm = read_file_bytes(ppm_path());
        return result;
    }

    std::filesystem::path bmp_path() const { return dir_.file("logo.bmp"); }
    std::filesystem::path ppm_path() const { return dir_.file("logo.ppm"); }

private:
    TempDir dir_;
};

TEST_F(BmpToPpmTest, PalBitmapBecomesTopDownRgbPpm)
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
    EXPECT_EQ(c.ppm.size(), 1244188u);
    EXPECT_EQ(std::string(c.ppm.begin(), c.ppm.begin() + 28), "P6\n# LEAD Tech.\n720 576\n255\n");
    EXPECT_EQ(c.ppm, expected_ppm("720 576", pixels));
}

TEST_F(BmpToPpmTest, PictureInMemoryHoldsThePpmPixelsAndPrintsTheSameLines)
{
    const std::vector<Rgb> pixels = pattern(7, 5);
    write_file_bytes(bmp_path(), make_bmp24(7, 5, pixels));
    int width = 0;
    int height = 0;
    testing::internal::CaptureStdout();
    const std::optional<RgbPicture> picture = BmpToPicture(bmp_path().string(), &width, &height);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "width: 7, height: 5\n");
    ASSERT_TRUE(picture.has_value());
    EXPECT_EQ(width, 7);
    EXPECT_EQ(height, 5);
    const Bytes ppm = expected_ppm("007 005", pixels);
    EXPECT_EQ(picture->rgb, Bytes(ppm.end() - 7 * 5 * 3, ppm.end()));
}

TEST_F(BmpToPpmTest, RowPaddingOf721PixelWideBitmapIsSkipped)
{
    const std::vector<Rgb> pixels = pattern(721, 3);
    const Bytes bmp = make_bmp24(721, 3, pixels, 0xEE);
    ASSERT_EQ(bmp.size(), 54u + 2164u * 3u);

    const Conversion c = convert(bmp);
    ASSERT_TRUE(c.ppm_written);
    EXPECT_EQ(c.ppm, expected_ppm("721 003", pixels));
}

TEST_F(BmpToPpmTest, SizesAreWrittenWithAtLeastThreeDigits)
{
    struct Case {
        int width, height;
        std::string sizes;
    };
    for (const Case& k : {Case{64, 2, "064 002"}, Case{1000, 1, "1000 001"}}) {
        const std::vector<Rgb> pixels = pattern(k.width, k.height);
        const Conversion c = convert(make_bmp24(k.width, k.height, pixels));
        ASSERT_TRUE(c.ppm_written) << k.sizes;
        EXPECT_EQ(c.ppm, expected_ppm(k.sizes, pixels)) << k.sizes;
    }
}

void put32(Bytes& bytes, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

// What cannot be read is refused with the reason after the size line, and
// no PPM is written.
TEST_F(BmpToPpmTest, BitmapsItCannotTakeAreRefusedWithTheReason)
{
    struct Case {
        const char* name;
        size_t offset;  // a 32-bit field changed
        uint32_t value;
        std::string out;
    };
    const Bytes good = make_bmp24(8, 4, pattern(8, 4));
    for (const Case& k : {
             Case{"data offset past the end", 10, 5000,
                  "width: 8, height: 4\nError: bitmap pixel data offset 5000 lies outside the file (150 bytes)!\n"},
             Case{"data offset inside the header", 10, 20,
                  "width: 8, height: 4\nError: bitmap pixel data offset 20 points into its header or palette!\n"},
             Case{"rows past the end", 10, 58, "width: 8, height: 4\nError: bitmap file is truncated!\n"},
             Case{"width beyond 16 bits", 18, 0x00010008, "width: 65544, height: 4\nError: bitmap file is truncated!\n"},
             Case{"RLE8", 30, 1, "width: 8, height: 4\nError: RLE8-compressed bitmaps are not supported!\n"},
             Case{"JPEG inside", 30, 4, "width: 8, height: 4\nError: JPEG-compressed bitmaps are not supported!\n"},
             Case{"negative width", 18, 0xFFFFFFF8,
                  "width: -8, height: 4\nError: bitmap size -8 x 4 is not valid!\n"},
             Case{"too large", 18, 40'000'000,
                  "width: 40000000, height: 4\nError: bitmap of 40000000 x 4 pixels is too large (at most "
                  "120,000,000 pixels)!\n"},
             Case{"OS/2 header", 14, 64, "Error: bitmap info header of 64 bytes is not supported!\n"},
         }) {
        Bytes bmp = good;
        put32(bmp, k.offset, k.value);
        const Conversion c = convert(bmp);
        EXPECT_EQ(c.out, k.out) << k.name;
        EXPECT_FALSE(c.ppm_written) << k.name;
    }
}

TEST_F(BmpToPpmTest, FilesOfNoKnownFormatAreRefusedWithoutASize)
{
    const Conversion c = convert(Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'});
    EXPECT_EQ(c.out, "Error: not a picture in a format the program reads (" + PictureFormatsText() +
                         ")!\n");
    EXPECT_EQ(c.width, -7);
    EXPECT_FALSE(c.ppm_written);
}

TEST_F(BmpToPpmTest, PngPictureIsReadByItsContent)
{
    RgbPicture picture;
    picture.width = 3;
    picture.height = 2;
    picture.rgb = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
    const Result<Bytes> png = EncodePng(picture);
    ASSERT_TRUE(png.Ok());
    const Conversion c = convert(*png);  // named logo.bmp
    EXPECT_EQ(c.out, "width: 3, height: 2\n");
    EXPECT_EQ(c.width, 3);
    EXPECT_EQ(c.height, 2);
    ASSERT_TRUE(c.ppm_written);
    EXPECT_EQ(c.ppm, expected_ppm("003 002", {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}, {13, 14, 15}, {16, 17, 18}}));
}

TEST_F(BmpToPpmTest, MissingBitmapReportsOpenFailureAndNoSize)
{
    const std::filesystem::path missing = bmp_path().parent_path() / "absent.bmp";
    const Conversion c = convert_file(missing);
    EXPECT_EQ(c.out, "Error: open file " + missing.string() + " failed!\n");
    EXPECT_EQ(c.width, -7);
    EXPECT_EQ(c.height, -7);
    EXPECT_FALSE(c.ppm_written);
}

TEST_F(BmpToPpmTest, TruncatedBitmapIsRejectedButItsSizeReported)
{
    struct Case {
        const char* name;
        Bytes bmp;
        int width, height;
    };
    Bytes one_byte_short = make_bmp24(721, 3, pattern(721, 3));
    one_byte_short.pop_back();
    Bytes header_only = make_bmp24(16, 16, pattern(16, 16));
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

TEST_F(BmpToPpmTest, FileTooShortToHoldTheSizeFieldsReportsNoSize)
{
    Bytes stub = make_bmp24(2, 2, pattern(2, 2));
    stub.resize(28);

    const Conversion c = convert(stub);
    EXPECT_EQ(c.out, "Error: bitmap file is truncated!\n");
    EXPECT_EQ(c.width, -7);
    EXPECT_EQ(c.height, -7);
    EXPECT_FALSE(c.ppm_written);
}

TEST(ReadWholeFile, ReturnsContentAndSize)
{
    TempDir dir;
    write_file_bytes(dir.file("data"), Bytes{1, 2, 3, 0, 255});
    std::size_t size = 99;
    const auto buffer = ReadWholeFile(dir.file("data").string(), &size);
    ASSERT_NE(buffer, nullptr);
    ASSERT_EQ(size, 5u);
    EXPECT_EQ(Bytes(buffer.get(), buffer.get() + size), (Bytes{1, 2, 3, 0, 255}));
}

TEST(ReadWholeFile, FolderOrPipeGivesNoBufferAndDoesNotBlock)
{
    TempDir dir;
    const std::string pipe = dir.file("pipe").string();
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    for (const std::string& path : {dir.path().string(), pipe}) {
        std::size_t size = 99;
        testing::internal::CaptureStdout();
        const auto buffer = ReadWholeFile(path, &size);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(buffer, nullptr) << path;
        EXPECT_EQ(size, 99u) << path;
        EXPECT_EQ(out, "Error: open file " + path + " failed!\n");
    }
}

TEST(WriteWholeFile, ReplacesTheWholeContent)
{
    TempDir dir;
    write_file_bytes(dir.file("out"), Bytes(100, 7));
    const Bytes data{9, 8, 7};
    EXPECT_EQ(WriteWholeFile(data.data(), data.size(), dir.file("out").string()), 1);
    EXPECT_EQ(read_file_bytes(dir.file("out")), data);
}

TEST(WriteWholeFile, FolderThatDoesNotExistReportsOpenFailure)
{
    TempDir dir;
    const std::string path = (dir.path() / "no" / "out").string();
    const Bytes data{1};
    testing::internal::CaptureStdout();
    EXPECT_EQ(WriteWholeFile(data.data(), data.size(), path), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error: open file " + path + " failed!\n");
}

// Lets the process write at most limit bytes into any file while it lives;
// writes beyond fail with EFBIG instead of raising SIGXFSZ.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t limit)
    {
        getrlimit(RLIMIT_FSIZE, &saved_limit_);
        saved_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = saved_limit_;
        lowered.rlim_cur = limit;
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved_limit_);
        std::signal(SIGXFSZ, saved_handler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_limit_{};
    void (*saved_handler_)(int) = SIG_DFL;
};

TEST(WriteWholeFile, FailedWriteIsReportedAndLeavesNoFile)
{
    TempDir dir;
    const std::string path = dir.file("out").string();
    const Bytes data(100000, 1);
    testing::internal::CaptureStdout();
    int result = -1;
    {
        const FileSizeLimit limit(1000);
        result = WriteWholeFile(data.data(), data.size(), path);
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error: write file " + path + " failed!\n");
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(WriteWholeFile, DeviceThatRefusesWritesIsReportedAndLeftInPlace)
{
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "/dev/full is not available";
    const Bytes data(10000, 1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(WriteWholeFile(data.data(), data.size(), "/dev/full"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error: write file /dev/full failed!\n");
    EXPECT_TRUE(std::filesystem::exists("/dev/full"));
}

}  // namespace
