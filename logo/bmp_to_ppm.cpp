#include "logo/bmp_to_ppm.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <new>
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
void CopyPixels(const uint8_t* bmpRows, unsigned width, unsigned height, uint8_t* out)
{
    const std::size_t stride = BmpRowStride(width);
    for (unsigned y = 0; y < height; ++y) {
        const uint8_t* row = bmpRows + (height - 1 - y) * stride;
        for (unsigned x = 0; x < width; ++x) {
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

void BmpToPpm(const std::string& bmpPath, const std::string& ppmPath, int* width, int* height)
{
    std::size_t bmpSize = 0;
    const std::unique_ptr<uint8_t[]> bmp = ReadWholeFile(bmpPath, &bmpSize);
    if (!bmp)
        return;
    if (bmpSize < BMP_FIELDS_END) {
        PrintTruncated();
        return;
    }

    const unsigned w = ReadLittleEndian16(bmp.get() + BMP_WIDTH_OFFSET);
    const unsigned h = ReadLittleEndian16(bmp.get() + BMP_HEIGHT_OFFSET);
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    std::printf("width: %d, height: %d\n", *width, *height);

    if (bmp[BMP_BITS_PER_PIXEL_OFFSET] != 24) {
        std::printf("Error: not a 24bit bmp file!\n");
        return;
    }
    if (bmpSize < BMP_HEADER_SIZE + BmpRowStride(w) * h) {
        PrintTruncated();
        return;
    }

    const std::string header = PpmHeader(w, h);
    const std::size_t ppmSize = header.size() + 3 * static_cast<std::size_t>(w) * h;
    const std::unique_ptr<uint8_t[]> ppm(new (std::nothrow) uint8_t[ppmSize]);
    if (!ppm) {
        PrintOpenFailed(ppmPath);
        return;
    }
    std::copy(header.begin(), header.end(), ppm.get());
    CopyPixels(bmp.get() + BMP_HEADER_SIZE, w, h, ppm.get() + header.size());
    WriteWholeFile(ppm.get(), ppmSize, ppmPath);
}
