// Builds Windows bitmap files in memory for tests.
#pragma once

#include <cstdint>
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
std::vector<uint8_t> make_bmp24(int width, int height, const std::vector<Rgb>& pixels,
                                uint8_t padding_byte = 0);
