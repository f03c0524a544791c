// Builds picture files in memory for tests: Windows bitmaps and binary PPMs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "media/picture.h"
#include "tools/bitmap_writer.h"

// A binary PPM file: "P6", width, height and 255 each followed by one line
// feed, then the pixels top line first in red, green, blue order.
std::vector<uint8_t> make_ppm(int width, int height, const std::vector<Rgb>& pixels);

// The same pixels behind a header given as text.
std::vector<uint8_t> make_ppm_with_header(const std::string& header, const std::vector<Rgb>& pixels);

// PICTURE as the binary PPM file the encoder's file-based path reads: "P6",
// "# LEAD Tech.", the sizes with at least three digits, "255", the pixels.
std::vector<uint8_t> ppm_file_of(const RgbPicture& picture);

// width x height pixels of one colour.
std::vector<Rgb> flat_picture(int width, int height, Rgb colour);

// The picture of a PNG file; throws when it cannot be read or decoded.
RgbPicture read_png(const std::filesystem::path& path);

// The largest difference of any sample of two pictures; 256 when their sizes
// differ.
int largest_difference(const RgbPicture& a, const RgbPicture& b);

// The luma the encoder derives from RGB with the logo parameter files'
// matrix: studio-range BT.601.
std::vector<uint8_t> encoder_luma(const std::vector<Rgb>& pixels);
