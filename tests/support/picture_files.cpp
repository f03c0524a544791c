#include "tests/support/picture_files.h"

#include <stdexcept>

namespace {

void put_le(std::vector<uint8_t>& bytes, size_t offset, uint32_t value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes[offset + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

std::vector<uint8_t> make_bmp24(int width, int height, const std::vector<Rgb>& pixels,
                                uint8_t padding_byte)
{
    if (width < 0 || height < 0 || pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height))
        throw std::invalid_argument("make_bmp24: pixel count does not match the size");
    const size_t stride = (3 * static_cast<size_t>(width) + 3) / 4 * 4;
    const size_t data_size = stride * static_cast<size_t>(height);
    std::vector<uint8_t> bytes(54 + data_size, padding_byte);

    bytes[0] = 'B';
    bytes[1] = 'M';
    put_le(bytes, 2, static_cast<uint32_t>(bytes.size()), 4);
    put_le(bytes, 6, 0, 4);
    put_le(bytes, 10, 54, 4);
    put_le(bytes, 14, 40, 4);
    put_le(bytes, 18, static_cast<uint32_t>(width), 4);
    put_le(bytes, 22, static_cast<uint32_t>(height), 4);
    put_le(bytes, 26, 1, 2);
    put_le(bytes, 28, 24, 2);
    put_le(bytes, 30, 0, 4);
    put_le(bytes, 34, static_cast<uint32_t>(data_size), 4);
    put_le(bytes, 38, 2835, 4);
    put_le(bytes, 42, 2835, 4);
    put_le(bytes, 46, 0, 4);
    put_le(bytes, 50, 0, 4);

    for (int y = 0; y < height; ++y) {
        const size_t row = 54 + static_cast<size_t>(height - 1 - y) * stride;
        for (int x = 0; x < width; ++x) {
            const Rgb& p = pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
            const size_t at = row + 3 * static_cast<size_t>(x);
            bytes[at] = p.b;
            bytes[at + 1] = p.g;
            bytes[at + 2] = p.r;
        }
    }
    return bytes;
}

std::vector<uint8_t> make_ppm_with_header(const std::string& header, const std::vector<Rgb>& pixels)
{
    std::vector<uint8_t> bytes(header.begin(), header.end());
    bytes.reserve(header.size() + 3 * pixels.size());
    for (const Rgb& p : pixels) {
        bytes.push_back(p.r);
        bytes.push_back(p.g);
        bytes.push_back(p.b);
    }
    return bytes;
}

std::vector<uint8_t> make_ppm(int width, int height, const std::vector<Rgb>& pixels)
{
    if (width < 0 || height < 0 || pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height))
        throw std::invalid_argument("make_ppm: pixel count does not match the size");
    return make_ppm_with_header("P6\n" + std::to_string(width) + "\n" + std::to_string(height) + "\n255\n", pixels);
}

std::vector<Rgb> flat_picture(int width, int height, Rgb colour)
{
    return std::vector<Rgb>(static_cast<size_t>(width) * static_cast<size_t>(height), colour);
}
