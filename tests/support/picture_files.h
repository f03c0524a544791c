// Builds picture files in memory for tests: Windows bitmaps and binary PPMs.
#pragma once

#include <cstdint>
#include <string>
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

// A binary PPM file: "P6", width, height and 255 each followed by one line
// feed, then the pixels top line first in red, green, blue order.
std::vector<uint8_t> make_ppm(int width, int height, const std::vector<Rgb>& pixels);

// The same pixels behind a header given as text.
std::vector<uint8_t> make_ppm_with_header(const std::string& header, const std::vector<Rgb>& pixels);

// width x height pixels of one colour.
std::vector<Rgb> flat_picture(int width, int height, Rgb colour);
