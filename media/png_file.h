// PNG pictures through libpng: reading any PNG into an RGB picture, writing
// an RGB picture as PNG. Nothing else in the program sees libpng.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "media/picture.h"
#include "platform/result.h"

// True when DATA begins with the PNG signature.
bool IsPngData(const uint8_t* data, std::size_t size);

// Decodes a whole PNG file held in memory: every colour type and bit depth,
// interlaced or not. Transparency is laid over black; 16-bit samples are
// rounded to 8 bits. A damaged or truncated file, or one larger than
// MAX_PICTURE_PIXELS, gives a Failure with the reason (and no path).
Result<RgbPicture> DecodePng(const uint8_t* data, std::size_t size);

// The picture as an 8-bit RGB PNG file in memory.
Result<std::vector<uint8_t>> EncodePng(const RgbPicture& picture);

// Writes the picture as an 8-bit RGB PNG file at PATH (created or replaced);
// a failure names the file and leaves no partial file behind.
Status WritePng(const std::string& path, const RgbPicture& picture);
