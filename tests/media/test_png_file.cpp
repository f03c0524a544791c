/*
 * Checks that pictures written as PNG read back unchanged and that PNG bytes of many kinds decode
 * to the expected RGB samples or are refused with a reason. Input files come from libpng's
 * simplified writer, from its row-level writer for 16-bit and very large pictures, or are joined
 * chunk by chunk where a header or length must declare more than the file holds. The tests that
 * bound memory use run the decoder in a forked child, which sends its peak growth back through a
 * pipe and its verdict through its exit status.
 */
#include "media/png_file.h"

#include <png.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/test_files.h"

namespace {

using Bytes = std::vector<uint8_t>;

RgbPicture gradient(int width, int height)
{
    RgbPicture picture;
    picture.Resize(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Samples wrap modulo 256 through the casts, so at x = 36, y = 10 the red value 262 is
            // stored as 6. The three channels follow different formulas, so swapped channels or
            // shifted rows would show up in a comparison.
            uint8_t* p = picture.Row(y) + 3 * x;
            p[0] = static_cast<uint8_t>(x * 7 + y);
            p[1] = static_cast<uint8_t>(y * 5 + 3);
            p[2] = static_cast<uint8_t>(x * y + 11);
        }
    return picture;
}

// A PNG written through libpng's simplified interface in the given format
// (the test's independent way of making the file).
Bytes png_of(const void* samples, int width, int height, png_uint_32 format, const void* colourMap = nullptr,
             png_uint_32 colourMapEntries = 0)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = format;
    image.colormap_entries = colourMapEntries;
    png_alloc_size_t size = 0;
    // With a null buffer this call only works out the size, which the second call then needs as
    // the capacity of its buffer. The row stride of 0 means that rows follow each other without
    // padding, so SAMPLES must be packed tightly.
    EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, samples, 0, colourMap));
    Bytes bytes(size);
    EXPECT_TRUE(png_image_write_to_memory(&image, bytes.data(), &size, 0, samples, 0, colourMap));
    // The second call sets the size to the bytes it really wrote, so anything beyond them is cut
    // off and cannot pass for trailing data of the file.
    bytes.resize(size);
    return bytes;
}

TEST(PngFile, WrittenPictureReadsBackExactly)
{
    const RgbPicture picture = gradient(37, 11);
    TempDir dir;
    const std::string path = dir.file("out.png").string();
    ASSERT_TRUE(WritePng(path, picture).Ok());
    const Bytes file = read_file_bytes(path);
    const Result<RgbPicture> back = DecodePng(file.data(), file.size());
    ASSERT_TRUE(back.Ok()) << back.Error().reason;
    EXPECT_EQ(back->width, 37);
    EXPECT_EQ(back->height, 11);
    EXPECT_EQ(back->rgb, picture.rgb);
}

TEST(PngFile, WriteIntoMissingFolderNamesTheFile)
{
    TempDir dir;
    const std::string path = (dir.path() / "absent" / "out.png").string();
    const Status written = WritePng(path, gradient(4, 4));
    ASSERT_FALSE(written.Ok());
    // The folder "absent" is never created, so opening the file fails with ENOENT. The expected
    // text is the system's English message for it, after the full path.
    EXPECT_EQ(written.Error().Describe(), path + ": No such file or directory");
}

TEST(PngFile, GreyAndPaletteBecomeRgb)
{
    const uint8_t grey[4] = {0, 85, 170, 255};
    const Bytes greyFile = png_of(grey, 2, 2, PNG_FORMAT_GRAY);
    const Result<RgbPicture> fromGrey = DecodePng(greyFile.data(), greyFile.size());
    ASSERT_TRUE(fromGrey.Ok());
    EXPECT_EQ(fromGrey->rgb, (Bytes{0, 0, 0, 85, 85, 85, 170, 170, 170, 255, 255, 255}));

    // A palette with one half-transparent entry.
    const uint8_t colourMap[8] = {10, 20, 30, 255, 200, 100, 0, 128};
    // Entry 1 has alpha 128, so over black 200 becomes 200 * 128 / 255 = 100.4, stored as 100, and
    // 100 becomes 50. Entry 0 is opaque and keeps its colour, which shows that opacity is looked
    // up for each entry.
    const uint8_t indexes[3] = {1, 0, 1};
    const Bytes paletteFile = png_of(indexes, 3, 1, PNG_FORMAT_RGBA_COLORMAP, colourMap, 2);
    const Result<RgbPicture> fromPalette = DecodePng(paletteFile.data(), paletteFile.size());
    ASSERT_TRUE(fromPalette.Ok());
    EXPECT_EQ(fromPalette->rgb, (Bytes{100, 50, 0, 10, 20, 30, 100, 50, 0}));
}

TEST(PngFile, TransparencyIsLaidOverBlack)
{
    // Opaque, half transparent, fully transparent and a quarter opaque.
    const uint8_t rgba[16] = {200, 100, 50, 255, 200, 100, 50, 128, 200, 100, 50, 0, 255, 255, 255, 64};
    const Bytes file = png_of(rgba, 4, 1, PNG_FORMAT_RGBA);
    const Result<RgbPicture> picture = DecodePng(file.data(), file.size());
    ASSERT_TRUE(picture.Ok());
    // The colour of the fully transparent pixel must vanish although the file still stores 200,
    // 100, 50 for it. White at alpha 64 gives 255 * 64 / 255 = 64.
    EXPECT_EQ(picture->rgb, (Bytes{200, 100, 50, 100, 50, 25, 0, 0, 0, 64, 64, 64}));
}

// Makes PNG write what it writes to the end of OUT.
void write_png_into(png_structp png, Bytes& out)
{
    // PNG keeps only the address of OUT, so OUT must outlive the last write made through PNG.
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, size_t size) {
            auto* o = static_cast<Bytes*>(png_get_io_ptr(p));
            o->insert(o->end(), data, data + size);
        },
        nullptr);
}

// 16-bit samples written as they are (big-endian), no gamma conversion.
Bytes png16(const std::vector<uint16_t>& samples, int width, int colourType)
{
    // The picture is a single row, and libpng takes the row's length from the header: SAMPLES must
    // hold WIDTH times the number of channels of COLOURTYPE, or the write would run past the end
    // of the row.
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    write_png_into(png, out);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), 1, 16, colourType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    Bytes row;
    for (uint16_t s : samples) {
        // PNG stores the high byte first, and libpng passes 16-bit rows on as they are, so the
        // order is set here whatever the byte order of the machine.
        row.push_back(static_cast<uint8_t>(s >> 8));
        row.push_back(static_cast<uint8_t>(s));
    }
    png_write_row(png, row.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

TEST(PngFile, SixteenBitSamplesAreRoundedToEightBits)
{
    // 0x8100 is 128.498 in 8-bit units, 0x8101 is 128.502; 257 * k is exactly k.
    const Bytes file = png16({0x8100, 0x8101, 257 * 200, 0, 65535, 0x0080}, 2, PNG_COLOR_TYPE_RGB);
    const Result<RgbPicture> picture = DecodePng(file.data(), file.size());
    ASSERT_TRUE(picture.Ok()) << picture.Error().reason;
    // Keeping just the high byte would turn both 0x8100 and 0x8101 into 129, so the first pair
    // tells rounding from truncation. 0x0080 is 0.498 in 8-bit units and goes down to 0.
    EXPECT_EQ(picture->rgb, (Bytes{128, 129, 200, 0, 255, 0}));

    // With alpha: a colour of 65535 at alpha 32768 is 127.5 + 0.0019, rounded to 128.
    const Bytes withAlpha = png16({65535, 65535, 0, 32768}, 1, PNG_COLOR_TYPE_RGB_ALPHA);
    const Result<RgbPicture> blended = DecodePng(withAlpha.data(), withAlpha.size());
    ASSERT_TRUE(blended.Ok()) << blended.Error().reason;
    EXPECT_EQ(blended->rgb, (Bytes{128, 128, 0}));
}

// A chunk of TYPE holding DATA, with its length and CRC right.
Bytes chunk(const char* type, const Bytes& data)
{
    // The length comes first, high byte first, and counts the data alone: 13 bytes of data give 0,
    // 0, 0, 13 and a chunk of 25 bytes in all.
    Bytes out(4);
    for (int i = 0; i < 4; ++i)
        out[static_cast<size_t>(i)] = static_cast<uint8_t>(data.size() >> (24 - 8 * i));
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
    crc = crc32(crc, data.data(), static_cast<uInt>(data.size()));
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(crc >> (24 - 8 * i)));
    return out;
}

// FILE with CHUNK inserted after its header chunk (8 bytes of signature and
// 25 bytes of IHDR).
Bytes with_chunk_after_header(const Bytes& file, const Bytes& inserted)
{
    // The 25 bytes are 4 of length, 4 of type, 13 of data and 4 of CRC. FILE must be at least 33
    // bytes long. Inserting here keeps IHDR the first chunk and makes the decoder meet the new one
    // before any picture data.
    constexpr long AFTER_HEADER = 8 + 25;
    Bytes out(file.begin(), file.begin() + AFTER_HEADER);
    out.insert(out.end(), inserted.begin(), inserted.end());
    out.insert(out.end(), file.begin() + AFTER_HEADER, file.end());
    return out;
}

// How much the peak resident memory of a child process grows while it runs
// BODY, in kilobytes (-1 when it cannot be told); BODY_HELD receives what BODY
// returned there.
template <typename Body>
long peak_memory_growth_kb(Body body, bool& bodyHeld)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return -1;
    // The peak that getrusage reports never falls during a process's life, so in the test process
    // an earlier, larger peak could hide what BODY takes. A child also keeps that memory out of
    // later measurements.
    const pid_t child = fork();
    if (child == 0) {
        rusage before{};
        getrusage(RUSAGE_SELF, &before);
        const bool held = body();
        rusage after{};
        getrusage(RUSAGE_SELF, &after);
        const long growth = after.ru_maxrss - before.ru_maxrss;
        [[maybe_unused]] const ssize_t written = write(pipeEnds[1], &growth, sizeof growth);
        // _exit skips the exit handlers and the flushing of stdio buffers inherited from the
        // parent, which could otherwise print the parent's pending output twice. A failed
        // expectation inside BODY would be lost with the child, hence the plain bool.
        _exit(held ? 0 : 1);
    }
    // The parent must close its own write end before reading: while it stayed open, a child that
    // died without writing would leave the read waiting for ever instead of returning 0 bytes.
    close(pipeEnds[1]);
    long growth = -1;
    if (read(pipeEnds[0], &growth, sizeof growth) != sizeof growth)
        growth = -1;
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // A child killed by a signal has not exited normally and so counts as BODY not having held.
    bodyHeld = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return growth;
}

TEST(PngFile, ChunksThePictureDoesNotNeedAreSkippedUnread)
{
    const RgbPicture picture = gradient(8, 8);
    const Bytes good = png_of(picture.rgb.data(), 8, 8, PNG_FORMAT_RGB);
    const std::string text = "Comment\0\0\0\0\0made by a test";
    const Bytes withText = with_chunk_after_header(good, chunk("iTXt", Bytes(text.begin(), text.end())));
    const Result<RgbPicture> decoded = DecodePng(withText.data(), withText.size());
    ASSERT_TRUE(decoded.Ok()) << decoded.Error().reason;
    EXPECT_EQ(decoded->rgb, picture.rgb);

    // A text chunk declaring 200 MB, the rest of the file taken as its first
    // bytes: libpng would take and clear 200 MB before finding the file short.
    constexpr uint32_t DECLARED_BYTES = 200'000'000;
    // Clearing the declared 200 MB would touch about 195,000 kB, three times this limit, while
    // decoding an 8 x 8 picture needs far less.
    constexpr long MEMORY_GROWTH_LIMIT_KB = 64 * 1024;
    Bytes huge = chunk("iTXt", Bytes{'k', 'e', 'y', 0, 0, 0, 0, 0});
    // Just the four length bytes are replaced, by 0x0BEBC200. The chunk still carries 8 bytes of
    // data, so its declared end lies far beyond the end of the file.
    for (int i = 0; i < 4; ++i)
        huge[static_cast<size_t>(i)] = static_cast<uint8_t>(DECLARED_BYTES >> (24 - 8 * i));
    const Bytes declaresHuge = with_chunk_after_header(good, huge);
    bool refusedWithReason = false;
    const long growth = peak_memory_growth_kb(
        [&] {
            const Result<RgbPicture> refused = DecodePng(declaresHuge.data(), declaresHuge.size());
            return !refused.Ok() && refused.Error().reason == "damaged PNG file (file is truncated)";
        },
        refusedWithReason);
    EXPECT_TRUE(refusedWithReason);
    EXPECT_GE(growth, 0);
    EXPECT_LT(growth, MEMORY_GROWTH_LIMIT_KB);
}

// A PNG header chunk declaring WIDTH x HEIGHT.
Bytes header_chunk(uint32_t width, uint32_t height, uint8_t bitDepth, uint8_t colourType, uint8_t interlace)
{
    // The 13 bytes are width, height, bit depth, colour type, compression method, filter method
    // and interlace; the two zeros are the only methods the PNG standard defines.
    Bytes data;
    for (const uint32_t value : {width, height})
        for (int i = 0; i < 4; ++i)
            data.push_back(static_cast<uint8_t>(value >> (24 - 8 * i)));
    data.insert(data.end(), {bitDepth, colourType, 0, 0, interlace});
    return chunk("IHDR", data);
}

const Bytes PNG_SIGNATURE = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

TEST(PngFile, SizeTheFileCannotHoldIsRefusedBeforeItsRowsAreReserved)
{
    // 6324 x 6324 interlaced with 16-bit RGBA samples: 320 MB of rows and
    // 120 MB of picture, declared in 200 bytes whose data is a little deflated.
    Bytes file = PNG_SIGNATURE;
    // 6324 x 6324 is 39,992,976 pixels, well under the 120,000,000 allowed, so the refusal has to
    // come from comparing the declared size with the file's length.
    const Bytes header = header_chunk(6324, 6324, 16, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_ADAM7);
    file.insert(file.end(), header.begin(), header.end());
    Bytes filtered(600);
    for (size_t i = 0; i < filtered.size(); ++i)
        filtered[i] = static_cast<uint8_t>(i * 37);
    Bytes deflated(compressBound(filtered.size()));
    uLongf deflatedSize = deflated.size();
    ASSERT_EQ(compress(deflated.data(), &deflatedSize, filtered.data(), filtered.size()), Z_OK);
    // The file holds 33 bytes so far and the two chunks add 12 each around their data, which
    // leaves 143 bytes for the deflated samples. The size check below fails if the stream was
    // shorter than that.
    deflated.resize(std::min<size_t>(deflatedSize, 200 - file.size() - 2 * 12));
    for (const Bytes& part : {chunk("IDAT", deflated), chunk("IEND", {})})
        file.insert(file.end(), part.begin(), part.end());
    ASSERT_EQ(file.size(), 200u);

    constexpr long MEMORY_GROWTH_LIMIT_KB = 8 * 1024;
    bool refusedWithReason = false;
    const long growth = peak_memory_growth_kb(
        [&] {
            const Result<RgbPicture> refused = DecodePng(file.data(), file.size());
            return !refused.Ok() &&
                   refused.Error().reason == "damaged PNG file (file is too short for its picture size)";
        },
        refusedWithReason);
    EXPECT_TRUE(refusedWithReason);
    EXPECT_GE(growth, 0);
    EXPECT_LT(growth, MEMORY_GROWTH_LIMIT_KB);
    std::printf("peak memory growth for the 200-byte header: %ld kB\n", growth);
}

// A grey PNG of WIDTH x HEIGHT whose rows are ROW, deflated quickly.
Bytes large_grey_png(int width, int height, const Bytes& row)
{
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    write_png_into(png, out);
    // Level 1 and no row filter keep the test quick. The same ROW, which must hold WIDTH bytes, is
    // written for each line, so the whole picture is never held here uncompressed.
    png_set_compression_level(png, 1);
    png_set_filter(png, 0, PNG_FILTER_NONE);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_GRAY,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, row.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

TEST(PngFile, FortyEightMegapixelsAreReadAndLargerPicturesRefusedWithTheLimit)
{
    constexpr int WIDTH = 8000;
    constexpr int HEIGHT = 6000;
    Bytes row(WIDTH);
    // The largest value is 7999 / 32 = 249, so no sample wraps and the check below can compare
    // with x / 32 directly.
    for (int x = 0; x < WIDTH; ++x)
        row[static_cast<size_t>(x)] = static_cast<uint8_t>(x / 32);
    const Bytes file = large_grey_png(WIDTH, HEIGHT, row);
    const Result<RgbPicture> picture = DecodePng(file.data(), file.size());
    ASSERT_TRUE(picture.Ok()) << picture.Error().reason;
    ASSERT_EQ(picture->width, WIDTH);
    ASSERT_EQ(picture->height, HEIGHT);
    // The corners and one inner column of the first and last rows stand for all 48 million pixels;
    // a row offset gone wrong would show most in the last row.
    for (const int y : {0, HEIGHT - 1})
        for (const int x : {0, 4321, WIDTH - 1})
            EXPECT_EQ(picture->Row(y)[3 * x + 1], x / 32) << x << ", " << y;

    // 12000 x 10001 is one row beyond the limit: refused from its header.
    Bytes tooLarge = PNG_SIGNATURE;
    // 12000 x 10001 is 120,012,000 pixels, and 10000 rows would meet the limit exactly. The data
    // chunk is empty, so the sizes in the message can come from nowhere but the header.
    const Bytes header = header_chunk(12000, 10001, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE);
    for (const Bytes& part : {header, chunk("IDAT", {}), chunk("IEND", {})})
        tooLarge.insert(tooLarge.end(), part.begin(), part.end());
    const Result<RgbPicture> refused = DecodePng(tooLarge.data(), tooLarge.size());
    ASSERT_FALSE(refused.Ok());
    EXPECT_EQ(refused.Error().reason, "picture of 12000 x 10001 pixels is too large (at most 120,000,000 pixels)");
}

TEST(PngFile, DamagedFilesAreRefusedWithAReason)
{
    const RgbPicture picture = gradient(64, 64);
    const Bytes good = png_of(picture.rgb.data(), 64, 64, PNG_FORMAT_RGB);
    Bytes truncated(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
    Bytes badCrc = good;
    // Byte 20 is the first of the height, after 8 of signature, 8 of length and type and 4 of
    // width. The flipped bit turns the height 64 into 0x40000040 while the stored CRC stays as it
    // was.
    badCrc[20] ^= 0x40;  // inside the header chunk
    Bytes huge = good;
    // Width and height 0x7FFF x 0x7FFF with a right CRC would still be refused
    // for its pixel count; with the CRC left wrong it is refused either way.
    huge[16] = 0x00, huge[17] = 0x00, huge[18] = 0x7F, huge[19] = 0xFF;
    const Bytes notPng{'G', 'I', 'F', '8', '9', 'a'};
    // The empty file may pass a null pointer with size 0, which must also end in an error with a
    // reason.
    for (const Bytes& file : {truncated, badCrc, huge, notPng, Bytes{}}) {
        const Result<RgbPicture> decoded = DecodePng(file.data(), file.size());
        ASSERT_FALSE(decoded.Ok());
        EXPECT_FALSE(decoded.Error().reason.empty());
    }
}

}  // namespace
