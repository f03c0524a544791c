// Pictures of every kind through the built insignio's convert-only mode:
// real photographs as PNG, JPEG and ImageMagick's default bitmap, fitted
// from 1920 x 1080 in each mode, with transparency, 16-bit samples and an
// EXIF orientation. Each stream is decoded with ffmpeg -xerror and its luma
// compared with the same picture made by ImageMagick.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/md5.h"
#include "tests/support/stream_check.h"
#include "tests/support/test_files.h"

namespace {

namespace fs = std::filesystem;

const fs::path INSIGNIO = fs::path(INSIGNIO_BIN_DIR) / "insignio";
const fs::path INSIGNIO_IMAGE = fs::path(INSIGNIO_BIN_DIR) / "insignio-image";
const fs::path CONVERT = "/usr/bin/convert";
const fs::path PHOTO = "/usr/share/backgrounds/city.png";
constexpr double MIN_PSNR = 30.0;

struct Luma {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> y;

    // Rows [first, first + count) as one plane.
    std::vector<uint8_t> Rows(int first, int count) const
    {
        return {y.begin() + static_cast<long>(first) * width, y.begin() + static_cast<long>(first + count) * width};
    }
};

// The luma the encoder derives from RGB (BT.601 weights, 16...235) of a
// binary PPM as ImageMagick writes it ("P6", width, height, 255, one byte of
// white space between the fields).
Luma luma_of_ppm(const fs::path& path)
{
    const std::vector<uint8_t> bytes = read_file_bytes(path);
    const std::string text(bytes.begin(), bytes.begin() + std::min<size_t>(bytes.size(), 64));
    int width = 0, height = 0, maximum = 0, header = 0;
    if (std::sscanf(text.c_str(), "P6 %d %d %d%n", &width, &height, &maximum, &header) != 3 || maximum != 255)
        throw std::runtime_error("not an 8-bit PPM: " + path.string());
    Luma luma{width, height, {}};
    const uint8_t* p = bytes.data() + header + 1;
    for (int i = 0; i < width * height; ++i, p += 3) {
        const double y = 0.587 * p[1] + 0.299 * p[0] + 0.114 * p[2];
        luma.y.push_back(static_cast<uint8_t>(std::floor(y * 0.85546875 + 16.5)));
    }
    return luma;
}

class Pictures : public testing::Test {
protected:
    void SetUp() override
    {
        if (!fs::exists(PHOTO) || !fs::exists(CONVERT))
            GTEST_SKIP() << "needs ImageMagick and the ukui-wallpapers package";
    }

    fs::path file(const std::string& name) const { return dir_.file(name); }

    // Runs ImageMagick's convert; the last argument names the output in the
    // folder, after an optional "FORMAT:".
    void convert(std::vector<std::string> args)
    {
        const size_t colon = args.back().find(':');
        const std::string format = colon == std::string::npos ? "" : args.back().substr(0, colon + 1);
        args.back() = format + file(args.back().substr(format.size())).string();
        const ProgramResult r = run_program(CONVERT, args);
        ASSERT_EQ(r.exit_code, 0) << r.err;
    }

    // insignio -c [options] picture; returns the stream's decoded luma.
    Luma encode(const std::string& picture, const std::vector<std::string>& options, int width, int height,
                const std::string& stream_name = "")
    {
        std::vector<std::string> args = {"-c"};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(file(picture).string());
        const ProgramResult r = run_program(INSIGNIO, args);
        EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
        const fs::path stream =
            file(stream_name.empty() ? fs::path(picture).replace_extension(".m2v").string() : stream_name);
        const DecodeResult decoded = decode_with_ffmpeg(stream, {width, height, 1});
        EXPECT_EQ(decoded.exit_code, 0) << decoded.errors;
        EXPECT_EQ(decoded.errors, "");
        if (decoded.frames.size() != 1)
            throw std::runtime_error("no single frame of " + std::to_string(width) + " x " + std::to_string(height) +
                                     " in " + stream.string());
        return {width, height, decoded.frames[0].planes[0]};
    }

    // The photograph at 720 x 576 as PPM, the reference of the formats below.
    void make_reference() { convert({PHOTO.string(), "-resize", "720x576!", "-depth", "8", "ref.ppm"}); }

private:
    TempDir dir_;
};

TEST_F(Pictures, PngJpegAndImageMagicksBitmapMatchImageMagicksPicture)
{
    make_reference();
    convert({file("ref.ppm").string(), "photo.png"});
    convert({file("ref.ppm").string(), "-quality", "95", "photo.jpg"});
    convert({file("ref.ppm").string(), "photo.bmp"});  // 124-byte header, pixels at 138
    const std::vector<uint8_t> bmp = read_file_bytes(file("photo.bmp"));
    ASSERT_EQ(bmp[10], 138);
    const Luma reference = luma_of_ppm(file("ref.ppm"));
    for (const char* name : {"photo.png", "photo.jpg", "photo.bmp"}) {
        const double psnr = plane_psnr(encode(name, {}, 720, 576).y, reference.y);
        std::printf("%s: luma PSNR %.2f dB\n", name, psnr);
        EXPECT_GE(psnr, MIN_PSNR) << name;
    }
}

TEST_F(Pictures, FullHdPhotographFitsInEachMode)
{
    convert({PHOTO.string(), "-resize", "1920x1080!", "full.png"});
    struct Case {
        std::vector<std::string> options;
        int height;          // of the stream
        int firstRow, rows;  // of the picture area
        std::vector<std::string> reference;  // ImageMagick's Lanczos resize of the same geometry
    };
    const std::string full = file("full.png").string();
    for (const Case& k : {
             Case{{"--fit", "letterbox"}, 576, 72, 432, {full, "-filter", "Lanczos", "-resize", "720x432!"}},
             Case{{"--fit", "crop"},
                  576,
                  0,
                  576,
                  {full, "-gravity", "center", "-crop", "1440x1080+0+0", "+repage", "-filter", "Lanczos", "-resize",
                   "720x576!"}},
             Case{{"--fit", "stretch"}, 576, 0, 576, {full, "-filter", "Lanczos", "-resize", "720x576!"}},
             Case{{"--fit", "letterbox", "--ntsc"}, 480, 60, 360, {full, "-filter", "Lanczos", "-resize", "720x360!"}},
         }) {
        const std::string mode = k.options[1] + (k.options.size() > 2 ? " ntsc" : "");
        std::vector<std::string> reference = k.reference;
        reference.insert(reference.end(), {"-depth", "8", "ref.ppm"});
        convert(reference);
        const Luma decoded = encode("full.png", k.options, 720, k.height);
        const double psnr = plane_psnr(decoded.Rows(k.firstRow, k.rows), luma_of_ppm(file("ref.ppm")).y);
        std::printf("%s: luma PSNR %.2f dB in the picture area\n", mode.c_str(), psnr);
        EXPECT_GE(psnr, MIN_PSNR) << mode;
        // The bars are black (luma 16) apart from the coding noise at the
        // edge of the picture.
        for (int y = 0; y + 2 < k.firstRow; ++y)
            for (int x = 0; x < 720; x += 7) {
                ASSERT_NEAR(decoded.y[static_cast<size_t>(y * 720 + x)], 16, 3) << mode << " top bar " << y;
                ASSERT_NEAR(decoded.y[static_cast<size_t>((k.height - 1 - y) * 720 + x)], 16, 3)
                    << mode << " bottom bar " << y;
            }
    }
}

TEST_F(Pictures, OtherSizesWithoutAFitModeAreRefusedAsBefore)
{
    convert({PHOTO.string(), "-resize", "800x600!", "big.png"});
    const ProgramResult r = run_program(INSIGNIO, {"-c", file("big.png").string()});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "width: 800, height: 600\n");
    EXPECT_EQ(r.err, "Width: 800, Height: 600\nError: bitmap size error!\nConvert boot logo fail\n" +
                         file("big.png").string() +
                         ": 800 x 600 is not a logo's size (720 x 576 or 720 x 480; --fit takes other sizes)\n");
    EXPECT_FALSE(fs::exists(file("big.m2v")));

    const ProgramResult bad = run_program(INSIGNIO, {"-c", "--fit", "zoom", file("big.png").string()});
    EXPECT_EQ(bad.exit_code, 2);
    EXPECT_EQ(bad.err.substr(0, bad.err.find('\n')), "insignio: unknown fit mode 'zoom' (letterbox, crop or stretch)");
}

TEST_F(Pictures, TransparencySixteenBitSamplesAndExifOrientation)
{
    make_reference();
    const Luma reference = luma_of_ppm(file("ref.ppm"));

    // Opaque in the left half, fully transparent in the right: black there.
    convert({file("ref.ppm").string(), "(", "-size", "720x576", "xc:white", "-fill", "black", "-draw",
             "rectangle 360,0 719,575", ")", "-alpha", "off", "-compose", "CopyOpacity", "-composite", "alpha.png"});
    const Luma alpha = encode("alpha.png", {}, 720, 576);
    for (int y = 8; y < 568; y += 8) {
        EXPECT_NEAR(alpha.y[static_cast<size_t>(y * 720 + 600)], 16, 2) << y;
        EXPECT_NEAR(alpha.y[static_cast<size_t>(y * 720 + 100)], reference.y[static_cast<size_t>(y * 720 + 100)], 24)
            << y;
    }

    // Resampled at 16 bits, so that the samples are not multiples of 257.
    convert({PHOTO.string(), "-resize", "720x576!", "-depth", "16", "PNG48:deep.png"});
    ASSERT_EQ(read_file_bytes(file("deep.png"))[24], 16);  // bit depth of the header chunk
    EXPECT_GE(plane_psnr(encode("deep.png", {}, 720, 576).y, reference.y), MIN_PSNR);

    // Stored turned a quarter anticlockwise, with orientation 6 ("turn a
    // quarter clockwise to show") in an EXIF block put in front of the rest.
    convert({file("ref.ppm").string(), "-rotate", "-90", "-quality", "95", "turned.jpg"});
    std::vector<uint8_t> jpeg = read_file_bytes(file("turned.jpg"));
    const std::vector<uint8_t> exif = {'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1,
                                       0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, 6, 0, 0, 0, 0, 0, 0};
    std::vector<uint8_t> app1 = {0xFF, 0xE1, 0, static_cast<uint8_t>(exif.size() + 2)};
    app1.insert(app1.end(), exif.begin(), exif.end());
    jpeg.insert(jpeg.begin() + 2, app1.begin(), app1.end());
    write_file_bytes(file("turned.jpg"), jpeg);
    EXPECT_GE(plane_psnr(encode("turned.jpg", {}, 720, 576).y, reference.y), MIN_PSNR);
}

TEST_F(Pictures, ImageMagicksCmykJpegMatchesItsOwnRgbReading)
{
    make_reference();
    // ImageMagick writes CMYK as Adobe's inverted YCCK.
    convert({file("ref.ppm").string(), "-colorspace", "CMYK", "-quality", "95", "cmyk.jpg"});
    const std::vector<uint8_t> jpeg = read_file_bytes(file("cmyk.jpg"));
    ASSERT_EQ(std::string(jpeg.begin() + 6, jpeg.begin() + 11), "Adobe");
    convert({file("cmyk.jpg").string(), "-colorspace", "sRGB", "-depth", "8", "cmyk-rgb.ppm"});
    const double psnr = plane_psnr(encode("cmyk.jpg", {}, 720, 576).y, luma_of_ppm(file("cmyk-rgb.ppm")).y);
    std::printf("cmyk.jpg: luma PSNR %.2f dB\n", psnr);
    EXPECT_GE(psnr, MIN_PSNR);
}

TEST_F(Pictures, JpegWhoseScanStopsShortIsRefusedAndTheImageKeptAsItWas)
{
    make_reference();
    convert({file("ref.ppm").string(), "-quality", "95", "full.jpg"});
    const std::vector<uint8_t> full = read_file_bytes(file("full.jpg"));
    // Everything up to the scan's first 24 bytes of data, then the end marker.
    size_t scan = 2;
    while (scan + 4 <= full.size() && !(full[scan] == 0xFF && full[scan + 1] == 0xDA))
        scan += 2 + ((full[scan + 2] << 8) | full[scan + 3]);
    ASSERT_LT(scan + 4, full.size());
    const size_t kept = scan + 2 + ((full[scan + 2] << 8) | full[scan + 3]) + 24;
    std::vector<uint8_t> cut(full.begin(), full.begin() + static_cast<long>(kept));
    cut.insert(cut.end(), {0xFF, 0xD9});
    write_file_bytes(file("short.jpg"), cut);

    const fs::path image = file("fw.abs");
    ASSERT_EQ(run_program(INSIGNIO_IMAGE, {"create", image.string()}).exit_code, 0);
    const std::vector<uint8_t> before = read_file_bytes(image);
    const ProgramResult r = run_program(INSIGNIO, {image.string(), "-t", file("short.jpg").string()});
    EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
    EXPECT_NE((r.out + r.err).find("damaged JPEG file (Corrupt JPEG data: premature end of data segment)"),
              std::string::npos)
        << r.out << r.err;
    EXPECT_EQ(read_file_bytes(image), before);
    EXPECT_EQ(read_file_bytes(file("short.jpg")), cut);
}

TEST_F(Pictures, ConvertOnlyNamesTheStreamAfterThePicture)
{
    make_reference();
    convert({file("ref.ppm").string(), "noext.png"});
    fs::rename(file("noext.png"), file("noext"));
    encode("noext", {}, 720, 576, "noext.m2v");
    convert({file("ref.ppm").string(), "photo.JPEG"});
    encode("photo.JPEG", {}, 720, 576, "photo.m2v");

    write_file_bytes(file("notes.txt"), std::string("not a picture"));
    const ProgramResult r = run_program(INSIGNIO, {"-c", file("notes.txt").string()});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, file("notes.txt").string() + " not bmp file\n");
    EXPECT_FALSE(fs::exists(file("notes.m2v")));
}

// 24-bit bottom-up bitmaps with their pixels at offset 54 give the streams
// they gave before pictures of other kinds were read.
TEST(BitmapStreams, StayByteIdentical)
{
    struct Case {
        const char* kind;
        const char* size;
        const char* md5;
    };
    TempDir dir;
    for (const Case& k : {Case{"card", "720x576", "2da2e6c00bfef311cca43d2b15bda558"},
                          Case{"card", "720x480", "2bfc8cb7f56e542c5b11a145b12e586d"},
                          Case{"gradient", "720x576", "e39ee339b8ebadc9e145e077fc2e09ca"}}) {
        const fs::path bmp = dir.file(std::string(k.kind) + k.size + ".bmp");
        ASSERT_EQ(run_program(INSIGNIO_IMAGE, {"bitmap", bmp.string(), k.kind, k.size}).exit_code, 0);
        ASSERT_EQ(read_file_bytes(bmp)[10], 54);
        const ProgramResult r = run_program(INSIGNIO, {"-c", bmp.string()});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        const fs::path stream = fs::path(bmp).replace_extension(".m2v");
        EXPECT_EQ(md5_hex(read_file_bytes(stream)), k.md5) << k.kind << " " << k.size;
        const int height = std::string(k.size) == "720x576" ? 576 : 480;
        const DecodeResult decoded = decode_with_ffmpeg(stream, {720, height, 1});
        EXPECT_EQ(decoded.exit_code, 0) << decoded.errors;
        EXPECT_EQ(decoded.frames.size(), 1u);
    }
}

}  // namespace
