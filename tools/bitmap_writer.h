// Writes 24-bit Windows bitmaps in memory, for the sample logos of the demo
// and for tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

struct Rgb {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    bool operator==(const Rgb&) const = default;
};

// A complete 24-bit uncompressed bitmap file ("BM", 54-byte header, pixel data
// at offset 54) of width x height pixels. pixels holds the picture top line
// first, left to right; the file stores it bottom-up in blue, green, red
// order with each row padded to four bytes with padding_byte.
inline std::vector<uint8_t> make_bmp24(int width, int height, const std::vector<Rgb>& pixels,
                                       uint8_t padding_byte = 0)
{
    if (width < 0 || height < 0 || pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height))
        throw std::invalid_argument("make_bmp24: pixel count does not match the size");
    const size_t stride = (3 * static_cast<size_t>(width) + 3) / 4 * 4;
    const size_t data_size = stride * static_cast<size_t>(height);
    std::vector<uint8_t> bytes(54 + data_size, padding_byte);
    const auto put_le = [&bytes](size_t offset, uint32_t value, int size) {
        for (int i = 0; i < size; ++i)
            bytes[offset + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
    };

    bytes[0] = 'B';
    bytes[1] = 'M';
    put_le(2, static_cast<uint32_t>(bytes.size()), 4);
    put_le(6, 0, 4);
    put_le(10, 54, 4);
    put_le(14, 40, 4);
    put_le(18, static_cast<uint32_t>(width), 4);
    put_le(22, static_cast<uint32_t>(height), 4);
    put_le(26, 1, 2);
    put_le(28, 24, 2);
    put_le(30, 0, 4);
    put_le(34, static_cast<uint32_t>(data_size), 4);
    put_le(38, 2835, 4);
    put_le(42, 2835, 4);
    put_le(46, 0, 4);
    put_le(50, 0, 4);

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
