// Pictures of every format the program reads, written by ImageMagick (or,
// where it writes no such file, by hand), read through the one entry for
// picture files and compared pixel by pixel with ImageMagick's own reading
// of the same file, transparency laid over black.
#include "media/picture_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/test_files.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

const fs::path CONVERT = "/usr/bin/convert";
constexpr int WIDTH = 61;
constexpr int HEIGHT = 37;

void put(Bytes& bytes, size_t offset, uint32_t value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes[offset + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

// A 4-bit RLE bitmap of 16 colours, as ImageMagick writes none: each row in
// pieces of up to 7 pixels, a run where a piece is one colour, an absolute
// run (odd lengths padded) where it has 3 or more, single-pixel runs else.
Bytes rle4_bitmap()
{
    const auto index = [](int x, int y) { return static_cast<uint8_t>(((x / 5) * 3 + y / 4 + (x * y) % 3) % 16); };
    Bytes codes;
    for (int stored = 0; stored < HEIGHT; ++stored) {
        const int y = HEIGHT - 1 - stored;
        for (int x = 0; x < WIDTH;) {
            const int n = std::min(7, WIDTH - x);
            bool flat = true;
            for (int i = 1; i < n; ++i)
                flat = flat && index(x + i, y) == index(x, y);
            if (flat) {
                codes.insert(codes.end(), {static_cast<uint8_t>(n), static_cast<uint8_t>(index(x, y) * 17)});
            } else if (n >= 3) {
                codes.insert(codes.end(), {0, static_cast<uint8_t>(n)});
                const size_t start = codes.size();
                for (int i = 0; i < n; i += 2)
                    codes.push_back(static_cast<uint8_t>(index(x + i, y) << 4 | (i + 1 < n ? index(x + i + 1, y) : 0)));
                if ((codes.size() - start) % 2)
                    codes.push_back(0);
            } else {
                for (int i = 0; i < n; ++i)
                    codes.insert(codes.end(), {1, static_cast<uint8_t>(index(x + i, y) << 4)});
            }
            x += n;
        }
        codes.insert(codes.end(), {0, 0});
    }
    codes.insert(codes.end(), {0, 1});
    const size_t offset = 14 + 40 + 16 * 4;
    Bytes bytes(offset, 0);
    bytes[0] = 'B';
    bytes[1] = 'M';
    put(bytes, 2, static_cast<uint32_t>(offset + codes.size()), 4);
    put(bytes, 10, static_cast<uint32_t>(offset), 4);
    put(bytes, 14, 40, 4);
    put(bytes, 18, WIDTH, 4);
    put(bytes, 22, HEIGHT, 4);
    put(bytes, 26, 1, 2);
    put(bytes, 28, 4, 2);
    put(bytes, 30, 2, 4);  // RLE4
    put(bytes, 34, static_cast<uint32_t>(codes.size()), 4);
    for (uint32_t i = 0; i < 16; ++i)
        put(bytes, 54 + 4 * i, (i * 16) << 16 | (255 - i * 13) << 8 | (i * 71 % 256), 4);
    bytes.insert(bytes.end(), codes.begin(), codes.end());
    return bytes;
}

uint32_t get(const Bytes& bytes, size_t offset, int size)
{
    uint32_t value = 0;
    for (int i = 0; i < size; ++i)
        value |= uint32_t{bytes.at(offset + static_cast<size_t>(i))} << (8 * i);
    return value;
}

// A little-endian TIFF file's colour map (tag 320) of its first picture
// brought to 8-bit values, as some writers store it, rounded: libtiff and
// ImageMagick both take such a map as it is rather than by its high bytes.
Bytes with_eight_bit_colour_map(Bytes tiff)
{
    constexpr uint32_t COLOR_MAP = 320;
    const size_t ifd = get(tiff, 4, 4);
    for (uint32_t entry = 0; entry < get(tiff, ifd, 2); ++entry) {
        const size_t at = ifd + 2 + 12 * size_t{entry};
        if (get(tiff, at, 2) != COLOR_MAP)
            continue;
        const size_t values = get(tiff, at + 8, 4);
        for (uint32_t i = 0; i < get(tiff, at + 4, 4); ++i)
            put(tiff, values + 2 * i, (get(tiff, values + 2 * i, 2) + 128) / 257, 2);
    }
    return tiff;
}

struct Case {
    const char* file;
    // ImageMagick's arguments between its input and output, the input one
    // of the sources below; none for a file made by hand.
    std::vector<std::string> make;
    // The largest difference of a sample allowed: 1 where a 16-bit sample
    // (a TIFF's grey or colour table) or a partly transparent one is rounded
    // to 8 bits a little otherwise.
    int tolerance = 0;
    // ImageMagick's reading: its first frame, turned upright where asked.
    std::vector<std::string> read = {};
};

class PicturesAsImageMagickReads : public testing::Test {
protected:
    void SetUp() override
    {
        if (!fs::exists(CONVERT))
            GTEST_SKIP() << "needs ImageMagick";
        // A detailed picture with a flat part (long runs), and the same
        // with a transparency gradient.
        convert({"-seed", "5", "-size", std::to_string(WIDTH) + "x" + std::to_string(HEIGHT), "plasma:fractal",
                 "-fill", "navy", "-draw", "rectangle 8,6 30,20", "-depth", "8", file("src.png").string()});
        convert({file("src.png").string(), "(", "-size", std::to_string(HEIGHT) + "x" + std::to_string(WIDTH),
                 "gradient:white-black", "-rotate", "90", ")", "-alpha", "off", "-compose", "copy-opacity",
                 "-composite", file("alpha.png").string()});
    }

    fs::path file(const std::string& name) const { return dir_.file(name); }

    void convert(const std::vector<std::string>& args) const
    {
        const ProgramResult r = run_program(CONVERT, args);
        ASSERT_EQ(r.exit_code, 0) << r.err;
    }

    // ImageMagick's 8-bit RGB samples of the file, over black.
    Bytes imagemagick_rgb(const fs::path& path, const std::vector<std::string>& read) const
    {
        std::vector<std::string> args = {path.string() + "[0]"};
        args.insert(args.end(), read.begin(), read.end());
        args.insert(args.end(), {"-background", "black", "-alpha", "remove", "-depth", "8", "rgb:-"});
        const ProgramResult r = run_program(CONVERT, args);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        return Bytes(r.out.begin(), r.out.end());
    }

    TempDir dir_;
};

TEST_F(PicturesAsImageMagickReads, EveryFormatGivesImageMagicksPixels)
{
    const std::string src = "src.png";
    const std::string alpha = "alpha.png";
    const std::vector<Case> cases = {
        {"rle8.bmp", {src, "-colors", "256", "-type", "palette", "-compress", "RLE", "BMP3:"}},
        {"rle4.bmp", {}},
        // The older 12-byte header with its 3-byte palette entries.
        {"core-header-8-bit.bmp", {src, "-colors", "256", "-type", "palette", "BMP2:"}},
        {"core-header-4-bit.bmp", {src, "-colors", "16", "-type", "palette", "BMP2:"}},
        {"core-header-1-bit.bmp", {src, "-colors", "2", "-type", "palette", "BMP2:"}},
        {"core-header-24-bit.bmp", {src, "-type", "truecolor", "BMP2:"}},
        {"plain.gif", {src, "-colors", "128"}},
        {"interlaced.gif", {src, "-colors", "64", "-interlace", "GIF"}},
        {"transparent.gif", {alpha, "-channel", "A", "-threshold", "50%", "+channel"}},
        {"animated.gif", {src, "(", src, "-negate", ")", "-loop", "0"}},
        {"plain.tif", {src, "-compress", "none"}},
        {"lzw.tif", {src, "-compress", "lzw"}},
        {"deflate-tiled.tif", {src, "-compress", "zip", "-define", "tiff:tile-geometry=16x16"}},
        {"palette.tif", {src, "-colors", "40", "-type", "palette"}, 1},
        {"grey16.tif", {src, "-colorspace", "gray", "-depth", "16"}, 1},
        {"alpha.tif", {alpha}, 1},
        // Grey and palette colours beside an opacity of their own, which
        // libtiff leaves unapplied, in strips, tiles cut by the right edge,
        // planes, at 16 bits and with white as zero.
        {"grey-alpha.tif", {alpha, "-colorspace", "gray", "-compress", "zip"}, 1},
        {"grey-alpha-tiled.tif", {alpha, "-colorspace", "gray", "-define", "tiff:tile-geometry=16x16"}, 1},
        {"grey-alpha-planes.tif", {alpha, "-colorspace", "gray", "-interlace", "plane"}, 1},
        {"grey-alpha16-min-is-white.tif",
         {alpha, "-colorspace", "gray", "-depth", "16", "-define", "tiff:photometric=min-is-white"}, 1},
        {"palette-alpha.tif", {alpha, "-colors", "40", "-type", "palettealpha"}, 1},
        {"palette-alpha-tiled.tif",
         {alpha, "-colors", "40", "-type", "palettealpha", "-define", "tiff:tile-geometry=16x16"}, 1},
        {"palette-alpha-tiled-8-bit-map.tif",
         {alpha, "-colors", "40", "-type", "palettealpha", "-define", "tiff:tile-geometry=16x16"}, 1},
        {"cmyk.tif", {src, "-colorspace", "cmyk"}, 0, {"-colorspace", "sRGB"}},
        {"two-pages.tif", {src, "(", src, "-negate", ")"}},
        {"turned.tif", {src, "-orient", "RightTop"}, 0, {"-auto-orient"}},
        {"flipped.tif", {src, "-orient", "BottomRight"}, 0, {"-auto-orient"}},
        {"lossless.webp", {src, "-define", "webp:lossless=true"}},
        {"lossless-alpha.webp", {alpha, "-define", "webp:lossless=true", "-define", "webp:exact=true"}, 1},
        {"lossy.webp", {src, "-quality", "80"}},
    };
    for (const Case& k : cases) {
        const fs::path path = file(k.file);
        if (k.make.empty()) {
            write_file_bytes(path, rle4_bitmap());
        } else {
            std::vector<std::string> args = k.make;
            for (std::string& arg : args)
                if (arg == src || arg == alpha)
                    arg = file(arg).string();
            std::string out = path.string();
            if (args.back().ends_with(":")) {
                out = args.back() + out;
                args.pop_back();
            }
            args.push_back(out);
            convert(args);
        }
        if (std::string(k.file).ends_with("8-bit-map.tif")) {
            ASSERT_EQ(read_file_bytes(path).at(0), 'I') << "ImageMagick wrote a big-endian TIFF file";
            write_file_bytes(path, with_eight_bit_colour_map(read_file_bytes(path)));
        }
        const Bytes bytes = read_file_bytes(path);
        if (std::string(k.file).starts_with("rle8")) {
            ASSERT_EQ(bytes.at(30), 1) << "ImageMagick wrote no RLE8 bitmap";
        }
        const Result<RgbPicture> picture = DecodePicture(bytes.data(), bytes.size());
        ASSERT_TRUE(picture.Ok()) << k.file << ": " << picture.Error().reason;
        const Bytes expected = imagemagick_rgb(path, k.read);
        ASSERT_EQ(picture->rgb.size(), expected.size()) << k.file;
        const bool turned = std::string(k.file).starts_with("turned");
        EXPECT_EQ(picture->width, turned ? HEIGHT : WIDTH) << k.file;
        int largest = 0;
        for (size_t i = 0; i < expected.size(); ++i)
            largest = std::max(largest, std::abs(int{picture->rgb[i]} - int{expected[i]}));
        EXPECT_LE(largest, k.tolerance) << k.file;
    }
}

// libtiff converts CMYK at 8 bits a sample only (the table above reads
// such a file): a 16-bit one, with or without an opacity sample, in strips
// or tiles, is refused as not supported, not as damaged.
TEST_F(PicturesAsImageMagickReads, SixteenBitCmykIsRefusedAsNotSupported)
{
    const struct {
        const char* file;
        std::vector<std::string> make;
    } cases[] = {
        {"cmyk16.tif", {"-alpha", "off"}},
        {"cmyk16-alpha.tif", {"-alpha", "on"}},
        {"cmyk16-tiled.tif", {"-alpha", "off", "-define", "tiff:tile-geometry=16x16"}},
    };
    for (const auto& k : cases) {
        const fs::path path = file(k.file);
        std::vector<std::string> args = {file("src.png").string()};
        args.insert(args.end(), k.make.begin(), k.make.end());
        args.insert(args.end(), {"-colorspace", "cmyk", "-depth", "16", path.string()});
        convert(args);
        const Bytes bytes = read_file_bytes(path);
        const Result<RgbPicture> picture = DecodePicture(bytes.data(), bytes.size());
        ASSERT_FALSE(picture.Ok()) << k.file;
        EXPECT_EQ(picture.Error().reason, "16-bit CMYK TIFF pictures are not supported") << k.file;
    }
}

}  // namespace
