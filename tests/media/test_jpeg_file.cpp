#include "media/jpeg_file.h"

#include <cstdio>

#include <jpeglib.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "media/exif_orientation.h"

namespace {

using Bytes = std::vector<uint8_t>;

// An EXIF APP1 payload holding only the orientation tag.
Bytes exif_payload(int orientation, bool bigEndian)
{
    Bytes p = {'E', 'x', 'i', 'f', 0, 0};
    const auto put16 = [&p, bigEndian](unsigned v) {
        if (bigEndian)
            p.insert(p.end(), {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)});
        else
            p.insert(p.end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)});
    };
    const auto put32 = [&put16, bigEndian](unsigned v) {
        put16(bigEndian ? v >> 16 : v & 0xFFFF);
        put16(bigEndian ? v & 0xFFFF : v >> 16);
    };
    p.insert(p.end(), bigEndian ? std::initializer_list<uint8_t>{'M', 'M'} : std::initializer_list<uint8_t>{'I', 'I'});
    put16(42);
    put32(8);  // IFD0 right behind the header
    put16(2);  // two entries: another tag first, then the orientation
    put16(0x010F), put16(2), put32(4), put32(0x41424300);
    put16(0x0112), put16(3), put32(1), put16(static_cast<unsigned>(orientation)), put16(0);
    put32(0);
    return p;
}

// Four flat quadrants, so that the colours survive compression.
RgbPicture quadrants(int width, int height)
{
    RgbPicture picture;
    picture.Resize(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool right = x >= width / 2;
            const bool bottom = y >= height / 2;
            const uint8_t colour[3] = {static_cast<uint8_t>(right ? 230 : 20), static_cast<uint8_t>(bottom ? 230 : 20),
                                       80};
            std::copy(colour, colour + 3, picture.Row(y) + 3 * x);
        }
    return picture;
}

Bytes jpeg_of(const RgbPicture& picture, const Bytes& app1 = {}, bool grey = false)
{
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(picture.width);
    info.image_height = static_cast<JDIMENSION>(picture.height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    if (grey)
        jpeg_set_colorspace(&info, JCS_GRAYSCALE);
    jpeg_set_quality(&info, 95, TRUE);
    jpeg_start_compress(&info, TRUE);
    if (!app1.empty())
        jpeg_write_marker(&info, JPEG_APP0 + 1, app1.data(), static_cast<unsigned>(app1.size()));
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<uint8_t*>(picture.Row(static_cast<int>(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    Bytes bytes(buffer, buffer + size);
    std::free(buffer);
    return bytes;
}

void expect_near(const RgbPicture& picture, int x, int y, int r, int g, const std::string& where)
{
    const uint8_t* p = picture.Row(y) + 3 * x;
    EXPECT_NEAR(p[0], r, 6) << where;
    EXPECT_NEAR(p[1], g, 6) << where;
}

TEST(JpegFile, DecodesColourAndGrey)
{
    const Bytes file = jpeg_of(quadrants(32, 16));
    const Result<RgbPicture> picture = DecodeJpeg(file.data(), file.size());
    ASSERT_TRUE(picture.Ok()) << picture.Error().reason;
    EXPECT_EQ(picture->width, 32);
    EXPECT_EQ(picture->height, 16);
    expect_near(*picture, 2, 2, 20, 20, "top left");
    expect_near(*picture, 29, 13, 230, 230, "bottom right");

    const Bytes greyFile = jpeg_of(quadrants(16, 16), {}, true);
    const Result<RgbPicture> grey = DecodeJpeg(greyFile.data(), greyFile.size());
    ASSERT_TRUE(grey.Ok());
    const uint8_t* p = grey->Row(0);
    EXPECT_EQ(p[0], p[1]);
    EXPECT_EQ(p[1], p[2]);
}

TEST(JpegFile, OrientationSixIsTurnedAQuarterClockwise)
{
    const Bytes file = jpeg_of(quadrants(32, 16), exif_payload(6, false));
    const Result<RgbPicture> picture = DecodeJpeg(file.data(), file.size());
    ASSERT_TRUE(picture.Ok()) << picture.Error().reason;
    ASSERT_EQ(picture->width, 16);
    ASSERT_EQ(picture->height, 32);
    // The stored top left (dark red, dark green) is now the top right; the
    // stored top right (red) is the bottom right.
    expect_near(*picture, 13, 2, 20, 20, "top right");
    expect_near(*picture, 13, 29, 230, 20, "bottom right");
    expect_near(*picture, 2, 29, 230, 230, "bottom left");
}

TEST(JpegFile, DamagedFilesAreRefused)
{
    const Bytes good = jpeg_of(quadrants(64, 64));
    const Bytes cut(good.begin(), good.begin() + static_cast<long>(good.size() * 2 / 3));
    Bytes garbage = {0xFF, 0xD8, 0xFF};
    garbage.resize(200, 0x5A);
    for (const Bytes& file : {cut, garbage, Bytes{0xFF, 0xD8, 0xFF}}) {
        const Result<RgbPicture> picture = DecodeJpeg(file.data(), file.size());
        ASSERT_FALSE(picture.Ok());
        EXPECT_EQ(picture.Error().reason.rfind("damaged JPEG file (", 0), 0u) << picture.Error().reason;
    }
}

TEST(JpegFile, ScanThatStopsAtTheEndMarkerIsRefused)
{
    // 720 x 576 in the frame header; the scan keeps the bytes of the first
    // few blocks and then the end marker follows.
    const Bytes good = jpeg_of(quadrants(720, 576));
    size_t scan = 2;
    while (scan + 4 <= good.size() && !(good[scan] == 0xFF && good[scan + 1] == 0xDA))
        scan += 2 + ((good[scan + 2] << 8) | good[scan + 3]);
    ASSERT_LT(scan + 4, good.size());
    constexpr size_t KEPT_SCAN_BYTES = 24;
    const size_t dataStart = scan + 2 + ((good[scan + 2] << 8) | good[scan + 3]);
    Bytes shortScan(good.begin(), good.begin() + static_cast<long>(dataStart + KEPT_SCAN_BYTES));
    shortScan.insert(shortScan.end(), {0xFF, 0xD9});
    const Result<RgbPicture> picture = DecodeJpeg(shortScan.data(), shortScan.size());
    ASSERT_FALSE(picture.Ok());
    EXPECT_EQ(picture.Error().reason, "damaged JPEG file (Corrupt JPEG data: premature end of data segment)");
}

// A JPEG of WIDTH x HEIGHT samples of COMPONENTS in COLOUR_SPACE, row Y
// taken from ROW_AT(Y); CHOOSE sets the compression up after the defaults.
Bytes compressed_jpeg(int width, int height, int components, J_COLOR_SPACE colourSpace,
                      const std::function<void(jpeg_compress_struct&)>& choose,
                      const std::function<const uint8_t*(JDIMENSION)>& rowAt)
{
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = components;
    info.in_color_space = colourSpace;
    jpeg_set_defaults(&info);
    choose(info);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<uint8_t*>(rowAt(info.next_scanline));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    Bytes bytes(buffer, buffer + size);
    std::free(buffer);
    return bytes;
}

// A JPEG of flat CMYK samples (four a pixel, as given) in COLOUR_SPACE,
// with or without Adobe's marker.
Bytes cmyk_jpeg_of(const Bytes& cmyk, int width, int height, J_COLOR_SPACE colourSpace, bool adobeMarker)
{
    return compressed_jpeg(
        width, height, 4, JCS_CMYK,
        [&](jpeg_compress_struct& info) {
            jpeg_set_colorspace(&info, colourSpace);
            info.write_Adobe_marker = adobeMarker ? TRUE : FALSE;
            jpeg_set_quality(&info, 95, TRUE);
        },
        [&](JDIMENSION y) { return cmyk.data() + 4 * static_cast<size_t>(width) * y; });
}

TEST(JpegFile, CmykAndYcckPicturesBecomeRgb)
{
    // Left half: cyan 0, magenta 128, yellow 255, black 51 in ink, which is
    // red 255 * 204/255, green 127 * 204/255, blue 0. Right half: no ink, white.
    constexpr int WIDTH = 32;
    constexpr int HEIGHT = 16;
    const uint8_t ink[2][4] = {{0, 128, 255, 51}, {0, 0, 0, 0}};
    struct Case {
        const char* name;
        J_COLOR_SPACE colourSpace;
        bool adobeMarker;  // samples stored inverted, 255 meaning no ink
    };
    for (const Case& k : {Case{"CMYK", JCS_CMYK, false}, Case{"Adobe CMYK", JCS_CMYK, true},
                          Case{"Adobe YCCK", JCS_YCCK, true}}) {
        Bytes cmyk;
        for (int y = 0; y < HEIGHT; ++y)
            for (int x = 0; x < WIDTH; ++x)
                for (const uint8_t sample : ink[x >= WIDTH / 2 ? 1 : 0])
                    cmyk.push_back(k.adobeMarker ? static_cast<uint8_t>(255 - sample) : sample);
        const Bytes file = cmyk_jpeg_of(cmyk, WIDTH, HEIGHT, k.colourSpace, k.adobeMarker);
        const Result<RgbPicture> picture = DecodeJpeg(file.data(), file.size());
        ASSERT_TRUE(picture.Ok()) << k.name << ": " << picture.Error().reason;
        ASSERT_EQ(picture->width, WIDTH);
        const uint8_t* left = picture->Row(HEIGHT / 2) + 3 * 4;
        const uint8_t* right = picture->Row(HEIGHT / 2) + 3 * (WIDTH - 4);
        EXPECT_NEAR(left[0], 204, 4) << k.name;
        EXPECT_NEAR(left[1], 102, 4) << k.name;
        EXPECT_NEAR(left[2], 0, 4) << k.name;
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(right[c], 255, 4) << k.name;
    }
}

// A grey JPEG of WIDTH x HEIGHT whose rows are ROW, made without holding the
// whole picture.
Bytes large_grey_jpeg(int width, int height, const Bytes& row)
{
    return compressed_jpeg(
        width, height, 1, JCS_GRAYSCALE, [](jpeg_compress_struct&) {}, [&](JDIMENSION) { return row.data(); });
}

// Dark left of the middle, light right of it.
Bytes two_tone_row(int width)
{
    Bytes row(static_cast<size_t>(width), 40);
    std::fill(row.begin() + width / 2, row.end(), 200);
    return row;
}

TEST(JpegFile, FortyEightMegapixelsAreReadWhole)
{
    const Bytes file = large_grey_jpeg(8000, 6000, two_tone_row(8000));
    const Result<RgbPicture> picture = DecodeJpeg(file.data(), file.size());
    ASSERT_TRUE(picture.Ok()) << picture.Error().reason;
    EXPECT_EQ(picture->width, 8000);
    EXPECT_EQ(picture->height, 6000);
    EXPECT_NEAR(picture->Row(5999)[3 * 100], 40, 3);
    EXPECT_NEAR(picture->Row(5999)[3 * 7900], 200, 3);
}

TEST(JpegFile, PictureBeyondTheLimitIsRefusedOrReadAtHalfItsSize)
{
    // 16000 x 7600 is 121.6 million pixels; half of it each way is within the limit.
    const Bytes file = large_grey_jpeg(16000, 7600, two_tone_row(16000));
    const Result<RgbPicture> refused = DecodeJpeg(file.data(), file.size());
    ASSERT_FALSE(refused.Ok());
    EXPECT_EQ(refused.Error().reason, "picture of 16000 x 7600 pixels is too large (at most 120,000,000 pixels)");

    const Result<RgbPicture> half = DecodeJpeg(file.data(), file.size(), LargePicture::ReadSmaller);
    ASSERT_TRUE(half.Ok()) << half.Error().reason;
    EXPECT_EQ(half->width, 8000);
    EXPECT_EQ(half->height, 3800);
    EXPECT_NEAR(half->Row(3799)[3 * 100], 40, 3);
    EXPECT_NEAR(half->Row(3799)[3 * 7900], 200, 3);
}

// A progressive grey JPEG of WIDTH x HEIGHT written by hand: its headers, a
// first scan of the DC coefficients alone, each block's difference 0 coded in
// one bit (a byte for eight blocks), and the end marker.
Bytes progressive_grey_dc_only(int width, int height)
{
    Bytes file = {0xFF, 0xD8};
    const auto segment = [&file](uint8_t marker, const Bytes& payload) {
        const size_t length = payload.size() + 2;
        file.insert(file.end(), {0xFF, marker, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)});
        file.insert(file.end(), payload.begin(), payload.end());
    };
    Bytes table = {0x00};  // quantisation table 0, 8-bit, all ones
    table.insert(table.end(), 64, 1);
    segment(0xDB, table);
    segment(0xC2, {8, static_cast<uint8_t>(height >> 8), static_cast<uint8_t>(height), static_cast<uint8_t>(width >> 8),
                   static_cast<uint8_t>(width), 1, 1, 0x11, 0});
    Bytes dc = {0x00, 1};  // DC table 0: one code of one bit, for category 0
    dc.insert(dc.end(), 15, 0);
    dc.push_back(0);
    segment(0xC4, dc);
    segment(0xDA, {1, 1, 0x00, 0, 0, 0});
    const uint64_t blocks = uint64_t{(static_cast<unsigned>(width) + 7) / 8} * ((static_cast<unsigned>(height) + 7) / 8);
    file.insert(file.end(), static_cast<size_t>((blocks + 7) / 8), 0);
    file.insert(file.end(), {0xFF, 0xD9});
    return file;
}

// A progressive file is held whole, at its full size, whatever the scale it
// is read at: two megabytes declaring 32760 x 32760 grey pixels would take
// 2.1 GB. A small one reads as any other.
TEST(JpegFile, ProgressivePictureIsRefusedWhenItsCoefficientsWouldNotFitTheLimit)
{
    const Bytes huge = progressive_grey_dc_only(32760, 32760);
    const Result<RgbPicture> refused = DecodeJpeg(huge.data(), huge.size(), LargePicture::ReadSmaller);
    ASSERT_FALSE(refused.Ok());
    EXPECT_EQ(refused.Error().reason, "progressive picture of 32760 x 32760 pixels is too large (it is decoded whole: "
                                      "2,146,435,200 bytes, at most 960,000,000)");

    const Bytes small = progressive_grey_dc_only(720, 576);
    const Result<RgbPicture> read = DecodeJpeg(small.data(), small.size(), LargePicture::ReadSmaller);
    ASSERT_TRUE(read.Ok()) << read.Error().reason;
    EXPECT_EQ(read->width, 720);
    EXPECT_EQ(read->height, 576);
}

TEST(ExifOrientation, ReadsBothByteOrdersAndIgnoresWhatIsDamaged)
{
    for (int orientation = 1; orientation <= 8; ++orientation) {
        const Bytes little = exif_payload(orientation, false);
        const Bytes big = exif_payload(orientation, true);
        EXPECT_EQ(ExifOrientation(little.data(), little.size()), orientation);
        EXPECT_EQ(ExifOrientation(big.data(), big.size()), orientation);
    }
    const Bytes good = exif_payload(6, true);
    Bytes unknown = exif_payload(9, true);
    Bytes farIfd = good;
    farIfd[13] = 0xF0;  // IFD0 offset beyond the payload
    Bytes wrongType = good;
    wrongType[31] = 4;  // the orientation as a 32-bit value
    const Bytes cut(good.begin(), good.end() - 12);
    Bytes notExif = good;
    notExif[0] = 'e';
    for (const Bytes& p : {unknown, farIfd, wrongType, cut, notExif, Bytes{}})
        EXPECT_EQ(ExifOrientation(p.data(), p.size()), 1);
}

// Where the stored first pixel and its right neighbour show, by the meaning
// of each orientation value ("row 0 is at side ..., column 0 at side ...").
TEST(ExifOrientation, EveryValueTurnsThePictureAsDefined)
{
    RgbPicture stored;
    stored.Resize(3, 2);
    stored.Row(0)[0] = 1;  // first stored pixel
    stored.Row(0)[3] = 2;  // its right neighbour
    struct Case {
        int orientation;
        int firstX, firstY, nextX, nextY;  // in the shown picture
    };
    for (const Case& k : {Case{1, 0, 0, 1, 0}, Case{2, 2, 0, 1, 0}, Case{3, 2, 1, 1, 1}, Case{4, 0, 1, 1, 1},
                          Case{5, 0, 0, 0, 1}, Case{6, 1, 0, 1, 1}, Case{7, 1, 2, 1, 1}, Case{8, 0, 2, 0, 1}}) {
        const RgbPicture shown = OrientPicture(stored, k.orientation);
        EXPECT_EQ(shown.width, k.orientation >= 5 ? 2 : 3) << k.orientation;
        EXPECT_EQ(shown.Row(k.firstY)[3 * k.firstX], 1) << k.orientation;
        EXPECT_EQ(shown.Row(k.nextY)[3 * k.nextX], 2) << k.orientation;
    }
}

}  // namespace
