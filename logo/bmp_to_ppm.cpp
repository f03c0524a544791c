#include "logo/bmp_to_ppm.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <new>
#include <vector>
#include <system_error>

#include "platform/file_io.h"

namespace {

constexpr std::size_t BMP_HEADER_SIZE = 54;
constexpr std::size_t BMP_WIDTH_OFFSET = 18;
constexpr std::size_t BMP_HEIGHT_OFFSET = 22;
constexpr std::size_t BMP_BITS_PER_PIXEL_OFFSET = 28;
// The fields read above all lie within this many bytes.
constexpr std::size_t BMP_FIELDS_END = BMP_BITS_PER_PIXEL_OFFSET + 1;

void PrintOpenFailed(const std::string& path)
{
    std::printf("Error: open file %s failed!\n", path.c_str());
}

// An incomplete file must not pass for a converted picture; devices and other
// special files are never removed.
void RemoveIfRegularFile(const std::string& path)
{
    std::error_code error;
    if (std::filesystem::is_regular_file(path, error))
        std::filesystem::remove(path, error);
}

void PrintTruncated()
{
    std::printf("Error: bitmap file is truncated!\n");
}

unsigned ReadLittleEndian16(const uint8_t* data)
{
    return static_cast<unsigned>(data[0]) | (static_cast<unsigned>(data[1]) << 8);
}

// Bitmap rows are padded to a multiple of four bytes.
std::size_t BmpRowStride(unsigned width)
{
    return (3 * static_cast<std::size_t>(width) + 3) & ~static_cast<std::size_t>(3);
}

// "P6", the comment line, then width, height and maximum value. Each size has
// at least three digits with leading zeros; larger sizes keep all their digits.
std::string PpmHeader(unsigned width, unsigned height)
{
    char sizes[32];
    std::snprintf(sizes, sizeof sizes, "%03u %03u\n", width, height);
    return std::string("P6\n# LEAD Tech.\n") + sizes + "255\n";
}

// Bottom-up BGR rows become top-down RGB lines.
void CopyPixels(const uint8_t* bmpRows, RgbPicture& picture)
{
    const std::size_t stride = BmpRowStride(static_cast<unsigned>(picture.width));
    for (int y = 0; y < picture.height; ++y) {
        const uint8_t* row = bmpRows + static_cast<std::size_t>(picture.height - 1 - y) * stride;
        uint8_t* out = picture.Row(y);
        for (int x = 0; x < picture.width; ++x) {
            out[0] = row[3 * x + 2];
            out[1] = row[3 * x + 1];
            out[2] = row[3 * x];
            out += 3;
        }
    }
}

}  // namespace

// Only regular files are read: a folder, a device or a pipe named as a bitmap
// counts as a file that cannot be opened.
std::unique_ptr<uint8_t[]> ReadWholeFile(const std::string& path, std::size_t* size)
{
    CFileReader file;
    std::unique_ptr<uint8_t[]> buffer;
    if (file.Open(path)) {
        const std::size_t length = static_cast<std::size_t>(file.Length());
        buffer.reset(new (std::nothrow) uint8_t[length]);
        if (buffer && file.ReadAt(0, buffer.get(), length) == length)
            *size = length;
        else
            buffer.reset();
    }
    if (!buffer)
        PrintOpenFailed(path);
    return buffer;
}

int WriteWholeFile(const uint8_t* data, std::size_t size, const std::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        PrintOpenFailed(path);
        return 0;
    }
    const bool written = std::fwrite(data, 1, size, file) == size;
    const bool closed = std::fclose(file) == 0;
    if (written && closed)
        return 1;
    std::printf("Error: write file %s failed!\n", path.c_str());
    RemoveIfRegularFile(path);
    return 0;
}

std::optional<RgbPicture> BmpToPicture(const std::string& bmpPath, int* width, int* height)
{
    std::size_t bmpSize = 0;
    const std::unique_ptr<uint8_t[]> bmp = ReadWholeFile(bmpPath, &bmpSize);
    if (!bmp)
        return std::nullopt;
    if (bmpSize < BMP_FIELDS_END) {
        PrintTruncated();
        return std::nullopt;
    }

    const unsigned w = ReadLittleEndian16(bmp.get() + BMP_WIDTH_OFFSET);
    const unsigned h = ReadLittleEndian16(bmp.get() + BMP_HEIGHT_OFFSET);
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    std::printf("width: %d, height: %d\n", *width, *height);

    if (bmp[BMP_BITS_PER_PIXEL_OFFSET] != 24) {
        std::printf("Error: not a 24bit bmp file!\n");
        return std::nullopt;
    }
    if (bmpSize < BMP_HEADER_SIZE + BmpRowStride(w) * h) {
        PrintTruncated();
        return std::nullopt;
    }

    RgbPicture picture;
    picture.width = static_cast<int>(w);
    picture.height = static_cast<int>(h);
    picture.rgb.resize(picture.RowBytes() * h);
    CopyPixels(bmp.get() + BMP_HEADER_SIZE, picture);
    return picture;
}

void BmpToPpm(const std::string& bmpPath, const std::string& ppmPath, int* width, int* height)
{
    const std::optional<RgbPicture> picture = BmpToPicture(bmpPath, width, height);
    if (!picture)
        return;
    const std::string header = PpmHeader(static_cast<unsigned>(picture->width), static_cast<unsigned>(picture->height));
    std::vector<uint8_t> ppm(header.begin(), header.end());
    ppm.insert(ppm.end(), picture->rgb.begin(), picture->rgb.end());
    WriteWholeFile(ppm.data(), ppm.size(), ppmPath);
}
